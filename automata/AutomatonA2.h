// Doors A2: opens, holds, closes and reopens the door of the controller's current floor.
#pragma once

#include "automata/Automaton.h"
#include "automata/ShaftState.h"
#include "automata/Timeouts.h"

namespace vantrel {

class AutomatonA0;

class AutomatonA2 : public Automaton {
 public:
  // It moves the doors of shaft, follows the state of its controller and holds a door open
  // while the passengers' entering/exiting countdown runs.
  AutomatonA2(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
              const AutomatonA0& controller, const std::uint32_t& enterExitTimer);

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}

 private:
  int Floor() const { return s_.floorCounter; }

  bool x1_0();
  bool x1_1();
  bool x1_2();
  bool x2_0();
  void z1_0();
  void z1_1();
  void z1_2();
  void z2_0(std::int32_t n);

  const Timeouts& timeouts_;
  ShaftState& s_;
  const AutomatonA0& controller_;
  const std::uint32_t& enterExitTimer_;
};

}  // namespace vantrel
