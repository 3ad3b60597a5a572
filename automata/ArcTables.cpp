/*
 * Holds the state names and the arc labels of the three automata as constant tables, which TableOf
 * hands out by automaton number. Nothing here evaluates a label: conditions and actions are plain
 * text, so an edit to a transition function must be repeated in its row by hand. An arc carries no
 * number of its own; its position in its array is its identity.
 */
#include "automata/ArcTables.h"

namespace vantrel {
namespace {

using namespace state;

// Each entry carries its state number, while an arc row has to be found by position.
constexpr StateInfo kA0States[] = {{kA0Rest, "rest"},
                                   {kA0Decision, "decision"},
                                   {kA0Doors, "doors"},
                                   {kA0TravelUp, "travelling up"},
                                   {kA0TravelDown, "travelling down"}};
// Rows must stay in the order of arc::A0, whose values index this array: kA0OpenDoors is 6, the
// seventh row, decision to doors on x2_0. A row inserted without its enumerator shifts the meaning
// of every later index. A1(e2) in a label is a nested run of A1 with event e2.
constexpr ArcInfo kA0Arcs[] = {
    {kA0Rest, kA0Rest, "e0: A1(e0); A2(e0); z1_0; z2_0; z3_0"},
    {kA0Rest, kA0Decision, "x2_1: z4_0(TAfterRest-1); z3_1; z5_0"},
    {kA0Rest, kA0Rest, "x1_0"},
    {kA0Rest, kA0Decision, "else: z3_2"},
    {kA0Decision, kA0Rest, "x5_0 & x3_0"},
    {kA0Decision, kA0Rest, "x5_0 & !x3_0 & x1_0: z3_0"},
    {kA0Decision, kA0Doors, "x2_0"},
    {kA0Decision, kA0TravelUp, "x3_1(GOINGUP): A1(e2); z1_1; z5_2"},
    {kA0Decision, kA0Decision, "x3_1(GOINGUP) at floor 4: z3_0"},
    {kA0Decision, kA0TravelDown, "x3_1(GOINGDOWN): A1(e2); z1_2; z5_2"},
    {kA0Decision, kA0Decision, "x3_1(GOINGDOWN) at floor 0: z3_0"},
    {kA0Decision, kA0Decision, "else"},
    {kA0Doors, kA0Doors, "A2(e) not in 0"},
    {kA0Doors, kA0Decision, "A2(e) in 0: z4_0(0); z3_1; z2_1; z5_1"},
    {kA0TravelUp, kA0TravelUp, "A1(e) not in 0"},
    {kA0TravelUp, kA0Decision, "x2_0 | x5_0 & x1_0: z4_0(TUpBraking-1)"},
    {kA0TravelUp, kA0TravelUp, "x2_0"},
    {kA0TravelUp, kA0TravelUp, "else: z1_1"},
    {kA0TravelUp, kA0Decision, "else at floor 4: z4_0(TUpBraking-1)"},
    {kA0TravelDown, kA0TravelDown, "A1(e) not in 0"},
    {kA0TravelDown, kA0Decision, "x2_0 | x5_0 & x1_0: z4_0(TDownBraking-1)"},
    {kA0TravelDown, kA0TravelDown, "x2_0"},
    {kA0TravelDown, kA0TravelDown, "else: z1_2"},
    {kA0TravelDown, kA0Decision, "else at floor 0: z4_0(TDownBraking-1)"},
};

constexpr StateInfo kA1States[] = {{kA1Standing, "standing"},
                                   {kA1AcceleratingUp, "accelerating up"},
                                   {kA1FullSpeedUp, "full speed up"},
                                   {kA1AcceleratingDown, "accelerating down"},
                                   {kA1FullSpeedDown, "full speed down"}};
// Same order as arc::A1. The 3 and 4 in "A0 in 3" and "A0 in 4" are state numbers written as text,
// so renumbering A0's states would leave them stale. With x3_0 true a trip goes from standing
// straight to full speed (arc 3 or 5), skipping acceleration.
constexpr ArcInfo kA1Arcs[] = {
    {kA1Standing, kA1Standing, "e0: z1_0"},
    {kA1Standing, kA1Standing, "e2: z3_0"},
    {kA1Standing, kA1AcceleratingUp, "A0 in 3 & !x3_0: z1_1"},
    {kA1Standing, kA1FullSpeedUp, "A0 in 3 & x3_0: z2_1(up)"},
    {kA1Standing, kA1AcceleratingDown, "A0 in 4 & !x3_0: z1_2"},
    {kA1Standing, kA1FullSpeedDown, "A0 in 4 & x3_0: z2_1(down)"},
    {kA1Standing, kA1Standing, "else"},
    {kA1AcceleratingUp, kA1AcceleratingUp, "!x1_1: z1_1"},
    {kA1AcceleratingUp, kA1FullSpeedUp, "x1_1: z2_1(up)"},
    {kA1FullSpeedUp, kA1FullSpeedUp, "!x2_1: z2_1(up)"},
    {kA1FullSpeedUp, kA1Standing, "x2_1"},
    {kA1AcceleratingDown, kA1AcceleratingDown, "!x1_2: z1_2"},
    {kA1AcceleratingDown, kA1FullSpeedDown, "x1_2: z2_1(down)"},
    {kA1FullSpeedDown, kA1FullSpeedDown, "!x2_2: z2_1(down)"},
    {kA1FullSpeedDown, kA1Standing, "x2_2"},
};

constexpr StateInfo kA2States[] = {{kA2Closed, "closed"},
                                   {kA2Opening, "opening"},
                                   {kA2Open, "open"},
                                   {kA2Closing, "closing"},
                                   {kA2Reopening, "reopening"}};
// Same order as arc::A2. Opening and reopening both end in open but pass z2_0 different times,
// TDoorsTimeout-1 in arc 4 and TWaitTimeout-1 in arc 11, hence two separate states.
constexpr ArcInfo kA2Arcs[] = {
    {kA2Closed, kA2Closed, "e0: z1_0"},
    {kA2Closed, kA2Opening, "A0 in 2: z1_1"},
    {kA2Closed, kA2Closed, "else"},
    {kA2Opening, kA2Opening, "!x1_1: z1_1"},
    {kA2Opening, kA2Open, "x1_1: z2_0(TDoorsTimeout-1)"},
    {kA2Open, kA2Closing, "x2_0: z1_2"},
    {kA2Open, kA2Open, "else"},
    {kA2Closing, kA2Reopening, "x1_0: z1_1"},
    {kA2Closing, kA2Closing, "!x1_2: z1_2"},
    {kA2Closing, kA2Closed, "x1_2"},
    {kA2Reopening, kA2Reopening, "!x1_1: z1_1"},
    {kA2Reopening, kA2Open, "x1_1: z2_0(TWaitTimeout-1)"},
};

// The position here is the automaton number. The spans only point at the arrays above, which last
// as long as the program.
constexpr AutomatonTable kTables[] = {
    {"A0 controller", kA0States, kA0Arcs},
    {"A1 cabin drive", kA1States, kA1Arcs},
    {"A2 doors", kA2States, kA2Arcs},
};

}  // namespace

// The number indexes the array unchecked, so it must be 0, 1 or 2.
const AutomatonTable& TableOf(int automaton) { return kTables[automaton]; }

}  // namespace vantrel
