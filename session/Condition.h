// Conditions on the model's state at a moment between steps, such as `A2=reopening & calls>0`:
// the verifier's questions and invariants, and a breakpoint's test. A condition is parsed once
// from its text and then evaluated on a model as often as needed.
//
// Terms (F is a floor 0..4):
//   A0, A1, A2      an automaton's state: its number 0..4 or its name, a blank written as '-'
//                   (A0=travelling-up); = and != only
//   floor           the floor counter, 0..4
//   doorsF, doors   the doors of floor F, or of the floor counter's floor: closed, open (fully)
//                   or ajar (neither); = and != only
//   indicator       neutral, up or down; = and != only
//   calls           the calls waiting: floor call buttons lit and cabin calls
//   elsewhere       the calls waiting at other floors than the floor counter's
//   upF, downF      1 while that floor call button is lit (up for 0..3, down for 1..4), else 0
//   cabinF          1 while the cabin call of floor F waits, else 0
//   waiting         passengers in the floor queues
//   riding          passengers in the cabin
// A number term takes =, !=, <, >, <= or >= with a whole number; alone it means "not 0".
// Terms join with & (and), | (or) and ! (not), strongest first ! then & then |, and with
// parentheses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Simulator.h"

namespace vantrel::session {

class StateCondition {
 public:
  // The condition written in text; nullopt with the reason in *error ("WHAT at character N").
  static std::optional<StateCondition> Parse(std::string_view text, std::string* error);

  bool Holds(const Simulator& sim) const;
  // The text it was parsed from.
  const std::string& text() const { return text_; }

 private:
  enum class Op : std::uint8_t { kTerm, kNot, kAnd, kOr };
  enum class Term : std::uint8_t {
    kA0,
    kA1,
    kA2,
    kFloor,
    kDoors,  // floor given, or the counter's floor when `floor` is kCounterFloor
    kIndicator,
    kCalls,
    kElsewhere,
    kUp,
    kDown,
    kCabin,
    kWaiting,
    kRiding,
  };
  enum class Compare : std::uint8_t { kEq, kNe, kLt, kGt, kLe, kGe };
  static constexpr std::uint8_t kCounterFloor = 0xFF;
  struct Node {
    Op op = Op::kTerm;
    Term term = Term::kFloor;
    std::uint8_t floor = 0;
    Compare compare = Compare::kNe;
    std::int64_t value = 0;
  };
  class Parser;

  std::int64_t Value(const Node& n, const Simulator& sim) const;

  std::string text_;
  std::vector<Node> program_;  // postfix
};

}  // namespace vantrel::session
