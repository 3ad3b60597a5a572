#include "tools/vantrel-run/ScenarioRunner.h"

#include <new>

#include "model/SaveFile.h"
#include "tools/vantrel-run/ScenarioJson.h"

namespace vantrel::scenario {

void Runner::MessageDisplay::ShowMessage(MessageIcon, std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  *err << "line " << line << ": " << flat << '\n';
}

Runner::Runner() : sim_(random_, &display_) { sim_.Start(); }

bool Runner::Execute(const Command& c, std::ostream& err, int& status) {
  display_.err = &err;
  display_.line = c.line;
  try {
    switch (c.kind) {
      case Kind::kStep:
        for (std::uint32_t i = 0; i < c.count; ++i) {
          sim_.OnStep();
          if (sim_.protocol().Full()) break;
        }
        break;
      case Kind::kReset:
        sim_.OnReset();
        break;
      case Kind::kCall:
        sim_.OnFloorCall(c.flag, c.floor);
        break;
      case Kind::kCabin:
        sim_.OnCabinCall(c.floor);
        break;
      case Kind::kHuman:
        sim_.OnAddHuman([&c](Human& h) {
          if (!c.keepName) h.name = c.name;
          h.currentFloor = c.from;
          h.targetFloor = c.to;
          h.waitFor = c.wait;
          if (c.at) h.enterModelAt = *c.at;
          return true;
        });
        break;
      case Kind::kHumanCancel:
        sim_.OnAddHuman([](Human&) { return false; });
        break;
      case Kind::kWriteLog:
        sim_.OnWriteLog(c.flag);
        break;
      case Kind::kLive:
        sim_.OnLive(c.flag);
        break;
      case Kind::kRand:
        for (int v : c.values) random_.Queue(v);
        break;
      case Kind::kSeed:
        random_.Seed(c.seed);
        break;
      case Kind::kTimeout:
        sim_.OnTimeoutsWindow([&c](Timeouts& t) {
          t.At(c.timeout) = c.value;
          return true;
        });
        break;
      case Kind::kClear:
        sim_.ClearProtocol();
        break;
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
  int status = 0;
  for (const Command& c : commands)
    if (!Execute(c, err, status)) break;
  return status;
}

int Runner::RunText(std::string_view text, std::ostream& err) {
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
