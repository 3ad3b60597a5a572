#include "automata/GraphLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "automata/ArcTables.h"

namespace vantrel::graph {
namespace {

// Hand-placed so that arcs cross few circles and self-loops point into free space.
const AutomatonPlace kPlaces[3] = {
    {{8, 8, 600, 744},
     "",
     {{{{320, 160}, -90},
       {{320, 410}, 145},
       {{100, 250}, -90},
       {{500, 240}, -90},
       {{500, 620}, 90}}}},
    {{618, 8, 534, 370},
     "nested in A0",
     {{{{690, 230}, 180},
       {{850, 125}, -90},
       {{1050, 150}, -30},
       {{850, 330}, 180},
       {{1050, 310}, 30}}}},
    {{618, 386, 534, 366},
     "nested in A0",
     {{{{700, 590}, 180},
       {{870, 505}, -90},
       {{1060, 530}, -30},
       {{850, 690}, 150},
       {{1060, 700}, 30}}}},
};

constexpr double kLoopLength = 42;  // how far a self-loop reaches beyond its circle
constexpr double kLoopSpread = 38;  // degrees between neighbouring self-loops of a state
constexpr double kBendFirst = 14;   // sideways bend of the first arc between two states
constexpr double kBendStep = 30;    // and of each further one

Point Unit(double degrees) {
  const double r = degrees * std::numbers::pi / 180;
  return {std::cos(r), std::sin(r)};
}

Point Normalised(Point v) {
  const double len = std::hypot(v.x, v.y);
  return len > 0 ? Point{v.x / len, v.y / len} : Point{1, 0};
}

}  // namespace

const AutomatonPlace& PlaceOf(int automaton) { return kPlaces[automaton]; }

std::string_view ConditionOf(std::string_view label) {
  const auto colon = label.find(": ");
  return colon == std::string_view::npos ? label : label.substr(0, colon);
}

std::vector<ArcShape> ArcShapes(int automaton) {
  const AutomatonPlace& place = kPlaces[automaton];
  const AutomatonTable& table = TableOf(automaton);
  std::vector<ArcShape> out;
  out.reserve(table.arcs.size());
  // Self-loops of one state fan out around its loop side; arcs between the same two states bend
  // further apart one after another, and the two directions bend to opposite sides because each
  // bends to its own left.
  int loopsAt[5] = {};
  int loopCount[5] = {};
  for (const ArcInfo& arc : table.arcs)
    if (arc.from == arc.to) ++loopCount[arc.from];
  int pairIndex[5][5] = {};
  const double r = kStateRadius;
  for (const ArcInfo& arc : table.arcs) {
    ArcShape d;
    d.condition = ConditionOf(arc.label);
    const StateSpot& from = place.states[static_cast<std::size_t>(arc.from)];
    const Point c0 = from.center;
    if (arc.from == arc.to) {
      const int k = loopsAt[arc.from]++;
      const double angle = from.loopDegrees + (k - (loopCount[arc.from] - 1) / 2.0) * kLoopSpread;
      d.loop = true;
      d.start = c0 + Unit(angle - 22) * r;
      d.end = c0 + Unit(angle + 22) * r;
      d.control1 = c0 + Unit(angle - 30) * (r + kLoopLength * 1.3);
      d.control2 = c0 + Unit(angle + 30) * (r + kLoopLength * 1.3);
      d.tipDirection = d.end - d.control2;
      d.labelOutward = Unit(angle);
      d.labelAnchor = c0 + d.labelOutward * (r + kLoopLength);
    } else {
      const Point c1 = place.states[static_cast<std::size_t>(arc.to)].center;
      const Point dir = Normalised(c1 - c0);
      const Point left{dir.y, -dir.x};
      const int k = pairIndex[arc.from][arc.to]++;
      const double bend = kBendFirst + kBendStep * k;
      const Point ctl = (c0 + c1) * 0.5 + left * (2 * bend);
      d.start = c0 + Normalised(ctl - c0) * r;
      d.end = c1 + Normalised(ctl - c1) * (r + 1);
      d.control1 = d.control2 = ctl;
      d.tipDirection = d.end - ctl;
      d.labelOutward = left;
      // Labels of parallel arcs sit at different points along them, so they do not overlap.
      static constexpr double kLabelAt[] = {0.5, 0.74, 0.26, 0.85, 0.15};
      const double t = kLabelAt[std::min(k, 4)];
      d.labelAnchor =
          (1 - t) * (1 - t) * d.start + 2 * (1 - t) * t * ctl + t * t * d.end + left * 3;
    }
    out.push_back(d);
  }
  return out;
}

std::array<Point, 3> ArrowHead(Point tip, Point direction) {
  const Point d = Normalised(direction);
  const Point n{-d.y, d.x};
  const double len = 10, half = 4.5;
  const Point base = tip - d * len;
  return {tip, base + n * half, base - n * half};
}

Rect LabelBox(const ArcShape& arc, double width, double height, const Rect& frame) {
  const Point o = Normalised(arc.labelOutward);
  const Point centre = arc.labelAnchor + Point{o.x * width / 2, o.y * height / 2};
  Rect box{centre.x - width / 2, centre.y - height / 2, width, height};
  // Kept inside the automaton's frame, 3 from its edge.
  const double left = frame.x + 3, top = frame.y + 3;
  const double right = frame.x + frame.width - 3, bottom = frame.y + frame.height - 3;
  box.x = std::clamp(box.x, left, std::max(left, right - box.width));
  box.y = std::clamp(box.y, top, std::max(top, bottom - box.height));
  return box;
}

Rect NumberBox(Point center) { return {center.x - 20, center.y - 27, 40, 20}; }
Rect NameBox(Point center) { return {center.x - 31, center.y - 6, 62, 32}; }

}  // namespace vantrel::graph
