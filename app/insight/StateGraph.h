// The three automata drawn as state graphs: states as circles with number and name, arcs as
// labelled arrows, the controller at the left and its nested cabin drive and doors beside it.
// The current state of each is filled and the arc it took in the last step is marked.
#pragma once

#include <QPointF>
#include <QTransform>
#include <QWidget>
#include <array>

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

  QSize sizeHint() const override { return {880, 560}; }
  QSize minimumSizeHint() const override { return {440, 280}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTransform CanvasToWidget() const;

  std::array<int, 3> states_{0, 0, 0};
  std::array<int, 3> arcs_{-1, -1, -1};
};

}  // namespace vantrel::insight
