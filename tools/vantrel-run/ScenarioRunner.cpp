#include "tools/vantrel-run/ScenarioRunner.h"

#include <new>

#include "model/SaveFile.h"
#include "tools/vantrel-run/ScenarioJson.h"
#include "tools/vantrel-run/SessionPlayer.h"

namespace vantrel::scenario {

void Runner::MessageDisplay::ShowMessage(MessageIcon, std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  *err << "line " << line << ": " << flat << '\n';
}

Runner::Runner(History::Spacing spacing) : sim_(random_, &display_), spacing_(spacing) {
  sim_.Start();
}

bool MovesInTime(const std::vector<Command>& commands) {
  for (const Command& c : commands)
    if (c.kind == Kind::kGoto) return true;
  return false;
}

void Runner::Prepare(bool movesInTime) {
  if (!history_) history_.emplace(sim_, movesInTime, spacing_);
}

bool Runner::Execute(const Command& c, std::ostream& err, int& status) {
  display_.err = &err;
  display_.line = c.line;
  try {
    History& history = *history_;
    if (c.kind == Kind::kGoto) {
      // The check before the run keeps every goto in range; this only guards that.
      if (!history.Goto(c.count)) {
        err << "vantrel-run: line " << c.line << ": goto " << c.count
            << ": the history holds steps " << history.First() << ".." << history.Latest() << '\n';
        status = 2;
      }
    } else if (c.kind == Kind::kStep) {
      for (std::uint32_t i = 0; i < c.count; ++i) {
        history.Step();
        if (sim_.protocol().Full()) break;
      }
    } else if (!Perform(history, c)) {
      switch (c.kind) {
        case Kind::kSave:
          // The bytes go from the protocol's file to the saved one in the kernel.
          if (auto failure = SaveFileAtomically(
                  c.path, [this](int fd) { return sim_.protocol().WriteTo(fd); })) {
            err << "vantrel-run: line " << c.line << ": " << *failure << '\n';
            status = 1;
          }
          break;
        case Kind::kState:
          err << StateJson(sim_) << '\n';
          break;
        case Kind::kStats:
          err << StatsJson(sim_) << '\n';
          break;
        default:
          break;
      }
    }
  } catch (const std::bad_alloc&) {
    err << "vantrel-run: line " << c.line << ": out of memory; the run stops here\n";
    status = 1;
    outOfMemory_ = true;
    return false;
  }
  // A full protocol store ends the run after the step or command that filled it: the lines it
  // holds are all complete, and they are still written.
  if (sim_.protocol().Full()) {
    err << "vantrel-run: line " << c.line << ": " << sim_.protocol().FullMessage()
        << " The run stops here.\n";
    status = 1;
    return false;
  }
  return true;
}

int Runner::Run(const std::vector<Command>& commands, std::ostream& err) {
  Prepare(MovesInTime(commands));
  int status = 0;
  for (const Command& c : commands)
    if (!Execute(c, err, status)) break;
  return status;
}

int Runner::RunText(std::string_view text, std::ostream& err) {
  // Without the word anywhere no line can be a goto; a comment or name holding it only costs
  // the checkpoints.
  Prepare(text.find("goto") != std::string_view::npos);
  int status = 0;
  bool going = true;
  auto error = ForEachCommand(text, [&](const Command& c) {
    if (going) going = Execute(c, err, status);
  });
  if (error) {
    err << "vantrel-run: " << *error << '\n';
    return 2;
  }
  return status;
}

}  // namespace vantrel::scenario
