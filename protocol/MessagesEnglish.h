// The English text of every protocol message, beside its Russian original: the same
// placeholders in the same order, the same names (x2_1, z4_0, A0, e0) and quotes. English
// texts are plain ASCII, so a translated line in the protocol's code page differs from its
// UTF-8 form only in the passenger names it carries.
#pragma once

#include <cstddef>

#include "protocol/Messages.h"

namespace vantrel::msg {

// What a %s of a message carries; numbers are carried over as they are.
enum class TextArg : unsigned char {
  kNone,       // the message has no %s
  kEvent,      // an event name (e0, e1, e2 or nothing), kept
  kName,       // a passenger's name, kept byte for byte
  kDirection,  // "вверх" or "вниз", translated
};

struct EnglishMessage {
  const Fmt* russian;
  Fmt english;
  TextArg text = TextArg::kNone;
};

inline constexpr EnglishMessage kEnglish[] = {
    // Run lines of the three automata.
    {&kRunStarted[0], MakeFmt("Automaton A0 started in state %d with event %s"), TextArg::kEvent},
    {&kRunStarted[1], MakeFmt("Automaton A1 started in state %d with event %s"), TextArg::kEvent},
    {&kRunStarted[2], MakeFmt("Automaton A2 started in state %d with event %s"), TextArg::kEvent},
    {&kRunMoved[0], MakeFmt("Automaton A0 moved from state %d to state %d")},
    {&kRunMoved[1], MakeFmt("Automaton A1 moved from state %d to state %d")},
    {&kRunMoved[2], MakeFmt("Automaton A2 moved from state %d to state %d")},
    {&kRunKept[0], MakeFmt("Automaton A0 kept state %d")},
    {&kRunKept[1], MakeFmt("Automaton A1 kept state %d")},
    {&kRunKept[2], MakeFmt("Automaton A2 kept state %d")},
    {&kRunFinished[0], MakeFmt("Automaton A0 finished its work in state %d")},
    {&kRunFinished[1], MakeFmt("Automaton A1 finished its work in state %d")},
    {&kRunFinished[2], MakeFmt("Automaton A2 finished its work in state %d")},

    // Controller A0.
    {&a0::x1_0, MakeFmt("x1_0: Is the lift cabin at the second (base) floor? - returned %d")},
    {&a0::x2_0, MakeFmt("x2_0: Must the doors be opened at the current floor? - returned %d")},
    {&a0::x2_1, MakeFmt("x2_1: Have new calls come in (at the previous step)? - returned %d")},
    {&a0::x3_0, MakeFmt("x3_0: Is the indicator's value \"NEUTRAL\"? - returned %d")},
    {&a0::x3_1Up, MakeFmt("x3_1: Is the indicator's value \"GOINGUP\"? - returned %d")},
    {&a0::x3_1Down, MakeFmt("x3_1: Is the indicator's value \"GOINGDOWN\"? - returned %d")},
    {&a0::x5_0, MakeFmt("x5_0: Has the inactivity timer fired? - returned %d")},
    {&a0::z1_0, MakeFmt("z1_0: Set the floor counter to 2")},
    {&a0::z1_1, MakeFmt("z1_1: Raise the floor counter by 1")},
    {&a0::z1_2, MakeFmt("z1_2: Lower the floor counter by 1")},
    {&a0::z2_0, MakeFmt("z2_0: Clear the call store")},
    {&a0::z2_1, MakeFmt("z2_1: Mark the current call as served in the store")},
    {&a0::z3_0, MakeFmt("z3_0: Set the value \"NEUTRAL\"")},
    {&a0::z3_1, MakeFmt("z3_1: Change the value according to the current situation")},
    {&a0::z3_2, MakeFmt("z3_2: Send the lift to the second (base) floor")},
    {&a0::z4_0, MakeFmt("z4_0(%d): Set the timer to %d")},
    {&a0::z5_0, MakeFmt("z5_0: Switch the inactivity timer off")},
    {&a0::z5_1, MakeFmt("z5_1: Switch the inactivity timer on")},
    {&a0::z5_2, MakeFmt("z5_2: Switch the inactivity timer off if it has not fired")},

    // Cabin drive A1.
    {&a1::x1_1, MakeFmt("x1_1: Is the cabin accelerated enough for moving up? - returned %d")},
    {&a1::x1_2, MakeFmt("x1_2: Is the cabin accelerated enough for moving down? - returned %d")},
    {&a1::x2_1, MakeFmt("x2_1: Has the cabin risen by one floor? - returned %d")},
    {&a1::x2_2, MakeFmt("x2_2: Has the cabin come down by one floor? - returned %d")},
    {&a1::x3_0, MakeFmt("x3_0: Is the lift accelerated? - returned %d")},
    {&a1::z1_0, MakeFmt("z1_0: Set the value that belongs to the 2nd floor")},
    {&a1::z1_1, MakeFmt("z1_1: Raise the cabin by one unit of rope length while accelerating")},
    {&a1::z1_2, MakeFmt("z1_2: Lower the cabin by one unit of rope length while accelerating")},
    {&a1::z2_1Up, MakeFmt("z2_1: Raise the cabin by one unit of rope length")},
    {&a1::z2_1Down, MakeFmt("z2_1: Lower the cabin by one unit of rope length")},
    {&a1::z3_0, MakeFmt("z3_0: Reset the speed analyser")},

    // Doors A2.
    {&a2::x1_0,
     MakeFmt(
         "x1_0: Does something keep the door at the current floor from closing? - returned %d")},
    {&a2::x1_1, MakeFmt("x1_1: Is the door at the current floor fully open? - returned %d")},
    {&a2::x1_2, MakeFmt("x1_2: Is the door at the current floor fully closed? - returned %d")},
    {&a2::x2_0, MakeFmt("x2_0: Is the timer at 0? - returned %d")},
    {&a2::z1_0, MakeFmt("z1_0: Close all doors on all floors")},
    {&a2::z1_1, MakeFmt("z1_1(): Open the door at the current floor by one unit")},
    {&a2::z1_2, MakeFmt("z1_2: Close the door at the current floor by one unit")},
    {&a2::z2_0, MakeFmt("z2_0(%d): Set the timer to %d")},

    // Step markers.
    {&kStepBegin, MakeFmt(">>>>> Step %u. Beginning >>>>>")},
    {&kStepEnd, MakeFmt("<<<<< Step %u. End <<<<<")},

    // Event lines of the main window.
    {&kFloorCall, MakeFmt(" ** A call to travel %s came in from floor %d"), TextArg::kDirection},
    {&kHumanEnters,
     MakeFmt(" ** Passenger %s on floor %d has decided to get to floor %d (ready to wait %u "
             "units of time)"),
     TextArg::kName},
    {&kHumanBoards, MakeFmt(" ** Passenger %s entered the lift at floor %d"), TextArg::kName},
    {&kHumanArrives, MakeFmt(" ** Passenger %s arrived at floor %d"), TextArg::kName},
    {&kHumanWalks, MakeFmt(" ** Passenger %s decided to walk"), TextArg::kName},
    {&kCabinCall, MakeFmt(" ** A call to travel to floor %d came in from the cabin")},
};

inline constexpr std::size_t kEnglishCount = sizeof kEnglish / sizeof kEnglish[0];

// The two directions a floor call names, and their English words.
struct EnglishWord {
  const Fmt* russian;
  Fmt english;
};
inline constexpr EnglishWord kEnglishDirections[] = {{&kUp, MakeFmt("up")},
                                                     {&kDown, MakeFmt("down")}};

namespace detail {
consteval bool EnglishTableIsSound() {
  for (const EnglishMessage& m : kEnglish) {
    const Fmt& ru = *m.russian;
    if (ru.argCount != m.english.argCount) return false;
    int texts = 0;
    for (std::size_t i = 0; i < ru.argCount; ++i) {
      if (ru.kind[i] != m.english.kind[i]) return false;
      texts += ru.kind[i] == 's';
    }
    // At most one %s, and it is described.
    if (texts > 1 || (texts == 1) != (m.text != TextArg::kNone)) return false;
    for (std::size_t i = 0; i < m.english.length; ++i)
      if (static_cast<unsigned char>(m.english.bytes[i]) >= 0x80) return false;
    // Event lines begin with a space in both languages, automaton lines with none.
    if ((ru.length > 0 && ru.bytes[0] == ' ') !=
        (m.english.length > 0 && m.english.bytes[0] == ' '))
      return false;
  }
  return true;
}
}  // namespace detail
static_assert(detail::EnglishTableIsSound(),
              "every English text has the Russian one's placeholders in order and is ASCII");

}  // namespace vantrel::msg
