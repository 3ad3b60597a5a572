// Cabin drive A1: moves the cabin to the floor the controller's counter names.
#pragma once

#include "automata/Automaton.h"
#include "model/Timeouts.h"

namespace vantrel {

class AutomatonA0;

class AutomatonA1 : public Automaton {
 public:
  AutomatonA1(Protocol& protocol, const Timeouts& timeouts);

  double cabinPosition = 2.0;  // floors below the level of floor 4; floor f is 4 - f
  std::uint8_t accelerated = 0;

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}
  std::string_view EventName(std::int32_t event) const override;

 private:
  const AutomatonA0& Controller() const;
  double Target() const;  // a = the controller's floor counter, as a double

  int x1_1();
  int x1_2();
  int x2_1();
  int x2_2();
  int x3_0();
  void z1_0();
  void z1_1();
  void z1_2();
  void z2_1Up();
  void z2_1Down();
  void z3_0();

  const Timeouts& timeouts_;
};

}  // namespace vantrel
