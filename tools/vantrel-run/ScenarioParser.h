// Scenario language of vantrel-run: one command a line, each doing what the user does in the
// window. A scenario is checked whole before any of it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  kStats,
  kGoto
};

struct Command {
  std::uint64_t line = 0;
  Kind kind = Kind::kStep;
  std::uint32_t count = 1;        // step; goto: the step to go to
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

// Reads the commands of text in order, giving each to use (when set) as soon as its line is read.
// Stops at the first bad line and returns "line N: WHAT". A byte order mark at the start is
// skipped. Memory use does not grow with the text: one line's command at a time.
std::optional<std::string> ForEachCommand(std::string_view text,
                                          const std::function<void(const Command&)>& use);

// Whether a command changes the model (and so cuts the history where a goto left it): all
// but goto, save, state and stats.
bool ChangesModel(Kind kind);

// Checks a whole scenario without keeping its commands.
inline std::optional<std::string> Check(std::string_view text) { return ForEachCommand(text, {}); }

struct Parsed {
  std::vector<Command> commands;
  std::optional<std::string> error;  // "line N: WHAT" of the first bad line
};

// Checks and keeps every command (for small scenarios and tests; the runner reads text anew).
Parsed Parse(std::string_view text);

// A word of the scenario as it is shown in a message: control bytes as \xHH, and cut to 40
// characters with "..." after them.
std::string Shown(std::string_view word);

}  // namespace vantrel::scenario
