// Runs scenario commands on a session standing as the program does right after start-up: the
// loop over Session::Do of vantrel-run and of the tests, with the runner's messages.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

#include "session/Command.h"
#include "session/ProtocolStream.h"
#include "session/Session.h"

namespace vantrel::session {

// Messages go to err; the protocol's bytes are left in the model. Each Run returns the exit
// status: 0; 1 when a save failed, memory ran out or the protocol's store became full (the run
// stops at that command then), or a verify line found an invariant broken (the run goes on);
// 2 for a goto out of range.
class ScenarioRunner {
 public:
  // spacing: of the history's checkpoints (tests make it small). Without `start`, the model is
  // started by session().Start() once its protocol's store is chosen, so that the store holds
  // the protocol from its first line.
  explicit ScenarioRunner(CheckpointSpacing spacing = {}, bool start = true);
  int Run(const std::vector<Command>& commands, std::ostream& err);
  // Runs a checked scenario's text, reading each line again as it comes, so no list of commands
  // is kept.
  int RunText(std::string_view text, std::ostream& err);
  // Makes one command as Run does, with its messages on err; false when the run cannot go on.
  // `status` becomes 1 or 2 as Run's would. A front end that runs a scenario a slice at a time
  // makes its commands through this.
  bool Execute(const Command& c, std::ostream& err, int& status);
  Session& session() { return session_; }
  const Simulator& simulator() const { return session_.model(); }
  // Whether the run stopped because memory ran out (the protocol's lines are whole even then).
  bool outOfMemory() const { return outOfMemory_; }
  // The protocol goes out through the stream as the run makes it, a slice at a time; for a
  // scenario that never needs the text again (no clear, goto or save). Null for none.
  void StreamTo(ProtocolStream* stream) { stream_ = stream; }

 private:
  // The model's message boxes, as "line N: TEXT" lines.
  class MessageDisplay : public Display {
   public:
    std::ostream* err = nullptr;
    std::uint64_t line = 0;
    void ShowMessage(MessageIcon, std::string_view text) override;
  };
  MessageDisplay display_;
  Session session_;
  ProtocolStream* stream_ = nullptr;
  bool outOfMemory_ = false;
};

}  // namespace vantrel::session
