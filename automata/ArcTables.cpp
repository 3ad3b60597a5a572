#include "automata/ArcTables.h"

namespace vantrel {
namespace {

constexpr StateInfo kA0States[] = {
    {0, "rest"}, {1, "decision"}, {2, "doors"}, {3, "travelling up"}, {4, "travelling down"}};
constexpr ArcInfo kA0Arcs[] = {
    {0, 0, "e0: A1(e0); A2(e0); z1_0; z2_0; z3_0"},
    {0, 1, "x2_1: z4_0(TAfterRest-1); z3_1; z5_0"},
    {0, 0, "x1_0"},
    {0, 1, "else: z3_2"},
    {1, 0, "x5_0 & x3_0"},
    {1, 0, "x5_0 & !x3_0 & x1_0: z3_0"},
    {1, 2, "x2_0"},
    {1, 3, "x3_1(GOINGUP): A1(e2); z1_1; z5_2"},
    {1, 1, "x3_1(GOINGUP) at floor 4: z3_0"},
    {1, 4, "x3_1(GOINGDOWN): A1(e2); z1_2; z5_2"},
    {1, 1, "x3_1(GOINGDOWN) at floor 0: z3_0"},
    {1, 1, "else"},
    {2, 2, "A2(e) not in 0"},
    {2, 1, "A2(e) in 0: z4_0(0); z3_1; z2_1; z5_1"},
    {3, 3, "A1(e) not in 0"},
    {3, 1, "x2_0 | x5_0 & x1_0: z4_0(TUpBraking-1)"},
    {3, 3, "x2_0"},
    {3, 3, "else: z1_1"},
    {3, 1, "else at floor 4: z4_0(TUpBraking-1)"},
    {4, 4, "A1(e) not in 0"},
    {4, 1, "x2_0 | x5_0 & x1_0: z4_0(TDownBraking-1)"},
    {4, 4, "x2_0"},
    {4, 4, "else: z1_2"},
    {4, 1, "else at floor 0: z4_0(TDownBraking-1)"},
};

constexpr StateInfo kA1States[] = {{0, "standing"},
                                   {1, "accelerating up"},
                                   {2, "full speed up"},
                                   {3, "accelerating down"},
                                   {4, "full speed down"}};
constexpr ArcInfo kA1Arcs[] = {
    {0, 0, "e0: z1_0"},
    {0, 0, "e2: z3_0"},
    {0, 1, "A0 in 3 & !x3_0: z1_1"},
    {0, 2, "A0 in 3 & x3_0: z2_1(up)"},
    {0, 3, "A0 in 4 & !x3_0: z1_2"},
    {0, 4, "A0 in 4 & x3_0: z2_1(down)"},
    {0, 0, "else"},
    {1, 1, "!x1_1: z1_1"},
    {1, 2, "x1_1: z2_1(up)"},
    {2, 2, "!x2_1: z2_1(up)"},
    {2, 0, "x2_1"},
    {3, 3, "!x1_2: z1_2"},
    {3, 4, "x1_2: z2_1(down)"},
    {4, 4, "!x2_2: z2_1(down)"},
    {4, 0, "x2_2"},
};

constexpr StateInfo kA2States[] = {
    {0, "closed"}, {1, "opening"}, {2, "open"}, {3, "closing"}, {4, "reopening"}};
constexpr ArcInfo kA2Arcs[] = {
    {0, 0, "e0: z1_0"},
    {0, 1, "A0 in 2: z1_1"},
    {0, 0, "else"},
    {1, 1, "!x1_1: z1_1"},
    {1, 2, "x1_1: z2_0(TDoorsTimeout-1)"},
    {2, 3, "x2_0: z1_2"},
    {2, 2, "else"},
    {3, 4, "x1_0: z1_1"},
    {3, 3, "!x1_2: z1_2"},
    {3, 0, "x1_2"},
    {4, 4, "!x1_1: z1_1"},
    {4, 2, "x1_1: z2_0(TWaitTimeout-1)"},
};

constexpr AutomatonTable kTables[] = {
    {"A0 controller", kA0States, kA0Arcs},
    {"A1 cabin drive", kA1States, kA1Arcs},
    {"A2 doors", kA2States, kA2Arcs},
};

}  // namespace

const AutomatonTable& TableOf(int automaton) { return kTables[automaton]; }

}  // namespace vantrel
