// Cabin drive A1: moves the cabin to the floor the controller's counter names.
#pragma once

#include "automata/Automaton.h"
#include "automata/ShaftState.h"
#include "automata/Timeouts.h"

namespace vantrel {

class AutomatonA0;

class AutomatonA1 : public Automaton {
 public:
  // It moves the cabin of shaft and follows the state of its controller.
  AutomatonA1(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
              const AutomatonA0& controller);

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}
  std::string_view EventName(std::int32_t event) const override;

 private:
  double Target() const;  // a = the controller's floor counter, as a double

  bool x1_1();
  bool x1_2();
  bool x2_1();
  bool x2_2();
  bool x3_0();
  void z1_0();
  void z1_1();
  void z1_2();
  void z2_1Up();
  void z2_1Down();
  void z3_0();

  const Timeouts& timeouts_;
  ShaftState& s_;
  const AutomatonA0& controller_;
};

}  // namespace vantrel
