// The "States" window: the three automata as state graphs and, below them, the predicates asked
// and actions performed in the last step, in the order the protocol has them. Modeless; it is
// refreshed by Insight when the session model tells of changes, at most every 40 ms in a run.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "automata/GraphExport.h"

class QLabel;
class QTreeWidget;

namespace vantrel {
class Simulator;
}

namespace vantrel::insight {

class StateGraph;
class StepTrace;

class StatesWindow : public QWidget {
  Q_OBJECT

 public:
  // The model and the trace must outlive the window.
  StatesWindow(const Simulator& sim, const StepTrace& trace, QWidget* parent = nullptr);

  // Shows the model's current states and what the trace recorded of the last step.
  void Refresh();
  // Shows the last step's lines in English (or in the protocol's Russian).
  void setEnglish(bool english);
  bool english() const { return english_; }

  StateGraph& graph() { return *graph_; }
  // Whether the graph's "Break on ..." items are usable.
  void setBreakEnabled(bool enabled);
  // Writes the three automata to path in this format, the SVG with the states and last arcs
  // marked as the graph shows them; names the file in the window's note, or shows an error box.
  bool ExportGraphs(GraphFormat format, const QString& path);

 signals:
  // A right-click on a state or an arc asked for a breakpoint with this condition.
  void breakRequested(const QString& condition);

 public:
  // The lines of the last step as shown: their text and the automaton (0..2) of each.
  QStringList StepLines() const;
  QList<int> StepLineAutomata() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ChooseFileAndExport(GraphFormat format);

  const Simulator& sim_;
  const StepTrace& trace_;
  StateGraph* graph_;
  QLabel* header_;
  QTreeWidget* lines_;
  std::uint64_t shownStep_ = ~std::uint64_t{0};
  bool english_ = false;
};

}  // namespace vantrel::insight
