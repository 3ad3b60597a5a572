// Doors A2: opens, holds, closes and reopens the door of the controller's current floor.
#pragma once

#include "automata/Automaton.h"
#include "model/Timeouts.h"

namespace vantrel {

class AutomatonA0;

class AutomatonA2 : public Automaton {
 public:
  AutomatonA2(Protocol& protocol, const Timeouts& timeouts, const std::uint32_t& enterExitTimer);

  std::uint32_t doorsTimer = 0;
  double doorOpening[5] = {0.0, 0.0, 0.0, 0.0, 0.0};

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}

 private:
  const AutomatonA0& Controller() const;
  int Floor() const;

  int x1_0();
  int x1_1();
  int x1_2();
  int x2_0();
  void z1_0();
  void z1_1();
  void z1_2();
  void z2_0(std::int32_t n);

  const Timeouts& timeouts_;
  const std::uint32_t& enterExitTimer_;
};

}  // namespace vantrel
