// The three automata written out for slides, papers and other tools: as SVG, the graphs as the
// States window draws them (automata/GraphLayout.h); as Graphviz DOT; and as SCXML. Every state
// carries its name and number and every arc its condition and actions as the tables give them
// (automata/ArcTables.h). Each writer returns the whole document as UTF-8 text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class GraphFormat { kSvg, kDot, kScxml };

// "svg", "dot" or "scxml"; nothing for any other name.
std::optional<GraphFormat> GraphFormatNamed(std::string_view name);

// What the States window marks on the graphs: the state of A0, A1 and A2 and the arc each took
// in the last step (-1: none). The export of the bare graphs marks nothing.
struct GraphMarks {
  std::array<int, 3> states{-1, -1, -1};
  std::array<int, 3> arcs{-1, -1, -1};
};

// One <g class="automaton"> per automaton holding one <g class="arc"> per arc and one
// <g class="state"> per state, each with a <title> naming it whole, and one
// <g class="arc-label"> per arc with its condition drawn as the window draws it.
std::string GraphsSvg(const GraphMarks& marks = {});
// One digraph with a cluster per automaton, one node statement per state and one edge
// statement per arc, each on a line of its own.
std::string GraphsDot();
// One <scxml> document: a <parallel> of the three automata, each a compound <state> of its
// states, each arc a <transition> with the condition as `cond` and each action as a <log>.
std::string GraphsScxml();

std::string Graphs(GraphFormat format, const GraphMarks& marks = {});

// The estimated width in pixels of ASCII text in Liberation Sans (the font the window asks
// for) at this pixel size; a bold face is taken as 8% wider.
double TextWidth(std::string_view text, double pixels, bool bold = false);

}  // namespace vantrel
