// Where the three automata's state graphs are drawn, as the States window draws them: the
// controller at the left, its nested cabin drive and doors beside it, each state a circle at a
// hand-placed spot, each arc a curve between two circles or a loop on one, with its condition
// as a label beside it. Only geometry, on a canvas of fixed size; the window scales it to its
// widget and the SVG export writes it as it is.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vantrel::graph {

inline constexpr double kCanvasWidth = 1160;
inline constexpr double kCanvasHeight = 760;
inline constexpr double kStateRadius = 34;

struct Point {
  double x = 0, y = 0;
};
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double k) { return {a.x * k, a.y * k}; }
inline Point operator*(double k, Point a) { return a * k; }

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct StateSpot {
  Point center;
  double loopDegrees;  // where its self-loops go: 0 right, 90 down
};

struct AutomatonPlace {
  Rect frame;
  std::string_view nesting;  // shown after the automaton's name; empty for A0
  std::array<StateSpot, 5> states;
};

// By automaton number 0, 1, 2; states by number.
const AutomatonPlace& PlaceOf(int automaton);

// One arc as drawn. A loop is a cubic curve start-control1-control2-end on one circle; any
// other arc a quadratic curve start-control1-end, bent to its own left, so that arcs between
// the same two states bend apart.
struct ArcShape {
  bool loop = false;
  Point start, control1, control2, end;
  Point tipDirection;  // the arrow head points along it at `end`
  Point labelAnchor;
  Point labelOutward;  // the label sits beside the anchor on this side
  std::string_view condition;
};

// Every arc of the automaton's table, in the table's order.
std::vector<ArcShape> ArcShapes(int automaton);

// The condition of an arc's label: the part before its actions.
std::string_view ConditionOf(std::string_view label);

// The arrow head at `tip`: a triangle 10 long and 9 wide.
std::array<Point, 3> ArrowHead(Point tip, Point direction);

// The box of a label `width` by `height` beside its anchor, on the outward side, kept inside
// the automaton's frame.
Rect LabelBox(const ArcShape& arc, double width, double height, const Rect& frame);

// The circle's texts: the number in a box above the centre, the name in a box below it.
Rect NumberBox(Point center);
Rect NameBox(Point center);

}  // namespace vantrel::graph
