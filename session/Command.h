// One command of a session: everything a user can do to the model, in the window or in a
// scenario line. Each kind has its own fields; a field means one thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
struct Human;
}

namespace vantrel::session {

enum class Kind : std::uint8_t {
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
  kGoto,
  kFull,
  kBreak,
  kUnbreak,
  kRunUntil,
  kBackUntil,
  kVerify,
};
inline constexpr std::size_t kKindCount = 22;

// The values of "Add human" as the dialog returns them.
struct HumanValues {
  bool offeredName = false;  // keep the offered "Human#n" (a scenario's "*")
  std::string name;          // code page 1251 bytes
  std::uint8_t from = 0;     // the floor he appears on
  std::uint8_t to = 0;       // his target floor
  std::uint32_t patience = 0;
  std::optional<std::uint32_t> at;  // the step he enters at; the current one when absent
  bool operator==(const HumanValues&) const = default;
};
// The values of a passenger the Add human dialog filled in: his name, floors, patience and step.
HumanValues ValuesOf(const Human& h);

struct Command {
  Kind kind = Kind::kStep;
  std::uint64_t line = 0;    // the scenario line it came from; 0 when made in the window
  std::uint32_t steps = 1;   // step: how many
  std::uint32_t toStep = 0;  // goto: the step to go to
  bool up = false;           // call: up (else down)
  std::uint8_t floor = 0;    // call, cabin
  bool on = false;           // writelog, live
  HumanValues human;         // human
  std::uint8_t timeout = 0;  // timeout: its index in kTimeoutFields
  std::int32_t value = 0;    // timeout: its new value
  std::uint32_t seed = 0;    // seed
  std::vector<int> values;   // rand: 0..32767 each
  std::string path;          // save: the file (UTF-8, as given)
  std::uint64_t bytes = 0;   // full: the protocol's length when its store refused a line
  // break: the breakpoint as written; unbreak: its condition (empty: all); run until (its most
  // steps in `steps`), back until: the condition
  std::string condition;
  // verify: its option words (session/Verify.h), as given
  std::vector<std::string> options;

  bool operator==(const Command&) const = default;

  static Command Step(std::uint32_t steps);
  static Command Reset();
  static Command Call(bool up, int floor);
  static Command Cabin(int floor);
  static Command Human(HumanValues values);
  static Command HumanCancel();
  static Command WriteLog(bool on);
  static Command Live(bool on);
  static Command Rand(std::vector<int> values);
  static Command Seed(std::uint32_t seed);
  static Command Timeout(std::size_t index, std::int32_t value);
  static Command Clear();
  static Command Save(std::string path);
  static Command State();
  static Command Stats();
  static Command Goto(std::uint32_t step);
  static Command Full(std::uint64_t bytes);
  static Command Break(std::string breakpoint);
  static Command Unbreak(std::string condition);
  static Command RunUntil(std::string condition, std::uint32_t most);
  static Command BackUntil(std::string condition);
  static Command Verify(std::vector<std::string> options);
};

}  // namespace vantrel::session
