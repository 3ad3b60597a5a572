// Controller A0: decides each step whether the lift rests, opens its doors or travels.
#pragma once

#include "automata/Automaton.h"
#include "automata/AutomatonA1.h"
#include "automata/AutomatonA2.h"
#include "model/Timeouts.h"

namespace vantrel {

inline constexpr std::int32_t NEUTRAL = 0;
inline constexpr std::int32_t GOINGUP = 1;
inline constexpr std::int32_t GOINGDOWN = 2;

// Index of a CallStore counter: group up 0, down 1, cabin 2.
constexpr int UpCall(int floor) { return floor; }
constexpr int DownCall(int floor) { return 5 + floor; }
constexpr int CabinCall(int floor) { return 10 + floor; }

class AutomatonA0 : public Automaton {
 public:
  AutomatonA0(Protocol& protocol, const Timeouts& timeouts, const std::uint32_t& enterExitTimer);

  std::int32_t floorCounter = 2;
  std::uint32_t controllerTimer = 0;
  std::int32_t inactivityTimer = -1;
  std::int32_t CallStore[15] = {};
  std::uint8_t newCallsFlag = 0;
  std::int32_t indicator = NEUTRAL;
  AutomatonA1 A1;
  AutomatonA2 A2;

  // A new call has been placed: inactivity timer off, new-calls flag set.
  void NoteNewCall() {
    inactivityTimer = -1;
    newCallsFlag = 1;
  }
  bool FloorHasCall(int floor) const {
    return CallStore[UpCall(floor)] != 0 || CallStore[DownCall(floor)] != 0 ||
           CallStore[CabinCall(floor)] != 0;
  }

 protected:
  void Transition(std::int32_t event) override;
  void OnStateEntered(std::int32_t) override {}

 private:
  std::int32_t ChooseDirection();
  void Travel(std::int32_t event, bool up);

  int x1_0();
  int x2_0();
  int x2_1();
  int x3_0();
  int x3_1Up();
  int x3_1Down();
  int x5_0();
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
};

}  // namespace vantrel
