// Scenario language of vantrel-run: one command a line, each doing what the user does in the
// window. A scenario is parsed and checked whole before any of it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/Simulator.h"

namespace vantrel::scenario {

enum class Kind {
  kStep,
  kReset,
  kCall,
  kCabin,
  kHuman,
  kHumanCancel,
  kWriteLog,
  kLive,
  kRand,
  kSeed,
  kTimeout,
  kClear,
  kSave,
  kState,
  kStats
};

struct Command {
  int line = 0;
  Kind kind = Kind::kStep;
  std::uint32_t count = 1;        // step
  bool flag = false;              // call up / on
  int floor = 0;                  // call, cabin
  bool keepName = false;          // human: "*"
  std::string name;               // human: code page 1251 bytes
  std::uint8_t from = 0, to = 0;  // human
  std::uint32_t wait = 0;         // human
  std::optional<std::uint32_t> at;
  std::vector<int> values;  // rand
  std::uint32_t seed = 0;   // seed
  std::size_t timeout = 0;  // timeout index
  std::int32_t value = 0;   // timeout value
  std::string path;         // save (UTF-8, as given)
};

struct Parsed {
  std::vector<Command> commands;
  std::optional<std::string> error;  // "line N: WHAT" of the first bad line
};

Parsed Parse(std::string_view text);

// Runs the commands on a model standing as the program does right after start-up. Messages
// go to err; the protocol's bytes are left in the simulator. Returns the exit status (0, or
// 1 when a save failed or the protocol's store became full, which ends the run there).
class Runner {
 public:
  Runner();
  int Run(const std::vector<Command>& commands, std::ostream& err);
  Simulator& simulator() { return sim_; }
  ScriptedRandom& random() { return random_; }

 private:
  class MessageDisplay : public Display {
   public:
    std::ostream* err = nullptr;
    int line = 0;
    void ShowMessage(MessageIcon, std::string_view text) override;
  };
  ScriptedRandom random_;
  MessageDisplay display_;
  Simulator sim_;
};

// The `state` object: one line of JSON describing the model.
std::string StateJson(const Simulator& sim);
// The `stats` object: one line of JSON with the run's statistics.
std::string StatsJson(const Simulator& sim);

}  // namespace vantrel::scenario
