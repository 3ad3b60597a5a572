// Runs scenario commands on a model standing as the program does right after start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "model/History.h"
#include "model/Simulator.h"
#include "tools/vantrel-run/ScenarioParser.h"

namespace vantrel::scenario {

// Whether the commands move in time, and so need the history's checkpoints.
bool MovesInTime(const std::vector<Command>& commands);

// Messages go to err; the protocol's bytes are left in the simulator. Each Run returns the exit
// status: 0, or 1 when a save failed, memory ran out or the protocol's store became full (the
// run stops at that command then).
class Runner {
 public:
  // spacing: of the history's checkpoints (tests make it small).
  explicit Runner(History::Spacing spacing = {});
  int Run(const std::vector<Command>& commands, std::ostream& err);
  // Runs a checked scenario's text, reading each line again as it comes, so no list of commands
  // is kept.
  int RunText(std::string_view text, std::ostream& err);
  Simulator& simulator() { return sim_; }
  // Whether the run stopped because memory ran out (the protocol's lines are whole even then).
  bool outOfMemory() const { return outOfMemory_; }
  ScriptedRandom& random() { return random_; }
  // The history of the run (absent before the first Run). It keeps checkpoints only when the
  // scenario moves in time.
  const History* history() const { return history_ ? &*history_ : nullptr; }

 private:
  class MessageDisplay : public Display {
   public:
    std::ostream* err = nullptr;
    std::uint64_t line = 0;
    void ShowMessage(MessageIcon, std::string_view text) override;
  };
  // Runs one command; false when the run cannot go on.
  bool Execute(const Command& c, std::ostream& err, int& status);
  void Prepare(bool movesInTime);
  ScriptedRandom random_;
  MessageDisplay display_;
  Simulator sim_;
  bool outOfMemory_ = false;
  History::Spacing spacing_;
  std::optional<History> history_;
};

}  // namespace vantrel::scenario
