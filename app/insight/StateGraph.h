// The three automata drawn as state graphs: states as circles with number and name, arcs as
// labelled arrows, the controller at the left and its nested cabin drive and doors beside it.
// The current state of each is filled and the arc it took in the last step is marked. Given the
// coverage of a verification, it also draws the states and arcs never reachable dashed and
// grey, the arcs the session's history took with their counts, and the arcs reachable but not
// yet taken in a colour of their own. The context menu offers breakpoints on the state or arc
// under the pointer, the graphs' exports, and hiding or showing the coverage.
#pragma once

#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "automata/GraphExport.h"

namespace vantrel::insight {

class StateGraph : public QWidget {
  Q_OBJECT

 public:
  // The drawing is laid out on a canvas of this size and scaled to the widget.
  static constexpr double kCanvasWidth = 1160;
  static constexpr double kCanvasHeight = 760;
  static constexpr double kStateRadius = 34;

  explicit StateGraph(QWidget* parent = nullptr);

  // What to show: the state of A0, A1, A2, and the arc each took in the last step (-1: none).
  void Show(const std::array<int, 3>& states, const std::array<int, 3>& arcs);
  int ShownState(int automaton) const { return states_[static_cast<std::size_t>(automaton)]; }
  int ShownArc(int automaton) const { return arcs_[static_cast<std::size_t>(automaton)]; }

  // Where a state's circle is drawn, in widget coordinates, and its radius there.
  QPointF StateCenter(int automaton, int state) const;
  double StateRadiusOnWidget() const;
  // A point on an arc's line, in widget coordinates, nearest its middle.
  QPointF ArcPoint(int automaton, int arc) const;

  // What a point of the widget shows: a state (arc -1) or an arc (state -1); nothing when the
  // point is on neither. A state's circle covers the arcs under it.
  struct Target {
    int automaton = -1;
    int state = -1;
    int arc = -1;
  };
  std::optional<Target> TargetAt(QPointF point) const;
  // The breakpoint condition a right-click on the target offers: `enter A2=open`, `arc A0 7`.
  static QString BreakCondition(const Target& target);

  // What a verification found of each state and arc: reachable, never reachable (a complete
  // search did not find it), or not known (an incomplete search did not find it).
  enum class Reach : std::uint8_t { kUnknown, kReachable, kUnreachable };
  struct Coverage {
    // By automaton, in the order of its table (automata/ArcTables.h).
    std::array<std::vector<Reach>, 3> states;
    std::array<std::vector<Reach>, 3> arcs;
  };
  // The coverage to draw, or none; it is shown at once.
  void setCoverage(std::optional<Coverage> coverage);
  const std::optional<Coverage>& coverage() const { return coverage_; }
  // Whether the coverage is drawn (the context menu's toggle); it has none to draw without one.
  void setCoverageShown(bool shown);
  bool coverageShown() const { return coverageShown_ && coverage_.has_value(); }
  // How many steps of the history took each arc, by automaton in table order; drawn with the
  // coverage.
  void setTakenCounts(const std::array<std::vector<std::uint32_t>, 3>& counts);
  std::uint32_t TakenCount(int automaton, int arc) const;

  // How a state or an arc is drawn now: the graph's own account of its picture.
  enum class Look : std::uint8_t {
    kPlain,
    kCurrent,      // a state: the automaton stands in it
    kLastStep,     // an arc: taken in the last step
    kTaken,        // an arc the history took (coverage shown)
    kNotYetTaken,  // an arc reachable, not taken in the history (coverage shown)
    kUnreachable,  // never reachable (coverage shown)
  };
  Look StateLook(int automaton, int stateIndex) const;
  Look ArcLook(int automaton, int arc) const;
  // The arc's label as drawn: its condition, with the history's count when the coverage is
  // shown and the arc was taken.
  QString ArcLabel(int automaton, int arc) const;
  // Whether the context menu's "Break on ..." items are usable.
  void setBreakEnabled(bool enabled) { breakEnabled_ = enabled; }
  bool breakEnabled() const { return breakEnabled_; }

 signals:
  // "Break on entering state ..." or "Break on taking arc ..." was chosen.
  void breakRequested(const QString& condition);
  // One of the context menu's "Export as ..." items was chosen.
  void exportRequested(vantrel::GraphFormat format);
  // The context menu's coverage toggle was used.
  void coverageShownChanged(bool shown);

 public:
  QSize sizeHint() const override { return {880, 560}; }
  QSize minimumSizeHint() const override { return {440, 280}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QTransform CanvasToWidget() const;

  std::array<int, 3> states_{0, 0, 0};
  std::array<int, 3> arcs_{-1, -1, -1};
  bool breakEnabled_ = true;
  std::optional<Coverage> coverage_;
  bool coverageShown_ = true;
  std::array<std::vector<std::uint32_t>, 3> taken_;
};

}  // namespace vantrel::insight
