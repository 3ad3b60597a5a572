// The three automata drawn as state graphs: states as circles with number and name, arcs as
// labelled arrows, the controller at the left and its nested cabin drive and doors beside it.
// The current state of each is filled and the arc it took in the last step is marked. The
// context menu offers breakpoints on the state or arc under the pointer and the graphs' exports.
#pragma once

#include <QPointF>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <array>
#include <optional>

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
  // Whether the context menu's "Break on ..." items are usable.
  void setBreakEnabled(bool enabled) { breakEnabled_ = enabled; }
  bool breakEnabled() const { return breakEnabled_; }

 signals:
  // "Break on entering state ..." or "Break on taking arc ..." was chosen.
  void breakRequested(const QString& condition);
  // One of the context menu's "Export as ..." items was chosen.
  void exportRequested(vantrel::GraphFormat format);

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
};

}  // namespace vantrel::insight
