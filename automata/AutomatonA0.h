// Controller A0: decides each step whether the lift rests, opens its doors or travels.
#pragma once

#include "automata/Automaton.h"
#include "automata/AutomatonA1.h"
#include "automata/AutomatonA2.h"
#include "automata/ShaftState.h"
#include "automata/States.h"
#include "automata/Timeouts.h"

namespace vantrel {

class AutomatonA0 : public Automaton {
 public:
  // The lift's variables, the timeouts and the passengers' entering/exiting countdown belong to
  // the model and must outlive the automaton; the controller runs A1 and A2 nested.
  AutomatonA0(Protocol& protocol, const Timeouts& timeouts, ShaftState& shaft,
              const std::uint32_t& enterExitTimer);

  AutomatonA1& A1() { return a1_; }
  AutomatonA2& A2() { return a2_; }
  const AutomatonA1& A1() const { return a1_; }
  const AutomatonA2& A2() const { return a2_; }
  const ShaftState& shaft() const { return s_; }

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}

 private:
  std::int32_t ChooseDirection();
  void Travel(std::int32_t event, bool up);

  bool x1_0();
  bool x2_0();
  bool x2_1();
  bool x3_0();
  bool x3_1Up();
  bool x3_1Down();
  bool x5_0();
  void z1_0();
  void z1_1();
  void z1_2();
  void z2_0();
  void z2_1();
  void z3_0();
  void z3_1();
  void z3_2();
  void z4_0(std::int32_t n);
  void z5_0();
  void z5_1();
  void z5_2();

  const Timeouts& timeouts_;
  ShaftState& s_;
  AutomatonA1 a1_;
  AutomatonA2 a2_;
};

}  // namespace vantrel
