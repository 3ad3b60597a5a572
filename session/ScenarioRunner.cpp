#include "session/ScenarioRunner.h"

#include <new>

#include "session/Scenario.h"

namespace vantrel::session {

void ScenarioRunner::MessageDisplay::ShowMessage(MessageIcon, std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  *err << "line " << line << ": " << flat << '\n';
}

ScenarioRunner::ScenarioRunner(CheckpointSpacing spacing, bool start)
    : session_(Session::kRunSeed, spacing) {
  session_.SetDisplay(&display_);
  if (start) session_.Start();
}

bool ScenarioRunner::Execute(const Command& c, std::ostream& err, int& status) {
  display_.err = &err;
  display_.line = c.line;
  try {
    Outcome o;
    if (stream_ && c.kind == Kind::kStep) {
      // In slices, so that the text goes out while a long step command runs.
      constexpr std::uint32_t kSteps = 4096;
      for (std::uint32_t left = c.steps; left > 0 && !stream_->failed();) {
        const std::uint32_t now = left < kSteps ? left : kSteps;
        const std::uint32_t ran = session_.Do(Command::Step(now)).steps;
        o.steps += ran;
        left -= now;
        stream_->Take(session_);
        if (ran < now) break;
      }
    } else {
      o = session_.Do(c);
      if (stream_) stream_->Take(session_);
    }
    if (o.status == Outcome::Status::kFailed) {
      err << "vantrel-run: line " << c.line << ": " << o.text << '\n';
      // The check before the run keeps every goto in range; this only guards that.
      status = c.kind == Kind::kGoto ? 2 : 1;
    } else if (c.kind == Kind::kState || c.kind == Kind::kStats || c.kind == Kind::kRunUntil ||
               c.kind == Kind::kBackUntil || c.kind == Kind::kVerify) {
      // The object is what the line asked for: when it cannot be written, the run has failed.
      if (!(err << o.text << '\n' << std::flush)) status = 1;
      // A verification that found a broken invariant fails the run, which goes on.
      if (o.violated && status == 0) status = 1;
    }
  } catch (const std::bad_alloc&) {
    err << "vantrel-run: line " << c.line << ": out of memory; the run stops here\n";
    status = 1;
    outOfMemory_ = true;
    return false;
  }
  // Output that cannot be written ends the run: the front end says why.
  if (stream_ && stream_->failed()) return false;
  // A full protocol store ends the run after the step or command that filled it: the lines it
  // holds are all complete, and they are still written. A store a session recorded as full
  // (`full`) is the session's, not this run's: it goes on.
  const Protocol& protocol = session_.model().protocol();
  if (protocol.Full() && !protocol.FullAsRecorded()) {
    err << "vantrel-run: line " << c.line << ": " << protocol.FullMessage()
        << " The run stops here.\n";
    status = 1;
    return false;
  }
  return true;
}

int ScenarioRunner::Run(const std::vector<Command>& commands, std::ostream& err) {
  int status = 0;
  for (const Command& c : commands)
    if (!Execute(c, err, status)) break;
  return status;
}

int ScenarioRunner::RunText(std::string_view text, std::ostream& err) {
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

}  // namespace vantrel::session
