/*
 * Shows the model's current states in a graph and the last step's recorded lines in a list beneath
 * it. Refresh is the single path by which both are brought up to date: it reads the simulator and
 * the trace, and rebuilds the list only when the trace has completed another step. Showing the
 * window, changing the language and toggling the coverage all lead there. Exports take their marks
 * from the graph, and breakpoint requests pass through to the window's own signal.
 */
#include "app/insight/StatesWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/insight/ExportFile.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StepTrace.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"
#include "protocol/Translate.h"

namespace vantrel::insight {
namespace {

// Predicates read "... - вернул 0|1": the value is the last character.
QColor LineColor(std::string_view bytes) {
  // Works on the untranslated bytes, so a line has the same colour in either language. Lines not
  // starting with 'x' stay black.
  if (bytes.empty() || bytes.front() != 'x') return QColor(Qt::black);
  return bytes.back() == '1' ? QColor(0, 120, 40) : QColor(150, 40, 40);
}

}  // namespace

// Qt::Window makes this a separate top-level window even with a parent, which still deletes it.
// The model and the trace are held by reference.
StatesWindow::StatesWindow(const Simulator& sim, const StepTrace& trace, QWidget* parent)
    : QWidget(parent, Qt::Window), sim_(sim), trace_(trace) {
  setWindowTitle(tr("States"));
  setObjectName(QStringLiteral("statesWindow"));

  header_ = new QLabel(this);
  header_->setObjectName(QStringLiteral("stepHeader"));
  graph_ = new StateGraph(this);
  graph_->setObjectName(QStringLiteral("stateGraph"));
  connect(graph_, &StateGraph::breakRequested, this, &StatesWindow::breakRequested);
  connect(graph_, &StateGraph::exportRequested, this, &StatesWindow::ChooseFileAndExport);
  // The header's legend depends on whether the coverage is shown, so the toggle needs a refresh;
  // Qt drops the signal's bool argument.
  connect(graph_, &StateGraph::coverageShownChanged, this, &StatesWindow::Refresh);

  lines_ = new QTreeWidget(this);
  lines_->setObjectName(QStringLiteral("stepLines"));
  lines_->setColumnCount(2);
  lines_->setHeaderLabels(
      {tr("Automaton"), tr("Predicate asked or action performed in the last step")});
  lines_->setRootIsDecorated(false);
  // Lets the tree skip measuring each row, which is sound as long as every row is a single line of
  // the same font.
  lines_->setUniformRowHeights(true);
  lines_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lines_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  lines_->header()->setStretchLastSection(true);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(graph_);
  split->addWidget(lines_);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addWidget(split, 1);
  resize(1000, 840);
}

void StatesWindow::setBreakEnabled(bool enabled) { graph_->setBreakEnabled(enabled); }

bool StatesWindow::ExportGraphs(GraphFormat format, const QString& path) {
  // The marks come from the graph, not the model, so the file agrees with the picture even if the
  // model has moved on since the last refresh.
  GraphMarks marks;
  for (int a = 0; a < 3; ++a) {
    marks.states[static_cast<std::size_t>(a)] = graph_->ShownState(a);
    marks.arcs[static_cast<std::size_t>(a)] = graph_->ShownArc(a);
  }
  const std::string text = Graphs(format, marks);
  return SaveExport(this, path, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                    tr("The state graphs"));
}

void StatesWindow::ChooseFileAndExport(GraphFormat format) {
  QString suffix, filter;
  switch (format) {
    case GraphFormat::kSvg:
      suffix = QStringLiteral("svg"), filter = tr("SVG pictures (*.svg)");
      break;
    case GraphFormat::kDot:
      suffix = QStringLiteral("dot"), filter = tr("Graphviz files (*.dot *.gv)");
      break;
    case GraphFormat::kScxml:
      suffix = QStringLiteral("scxml"), filter = tr("SCXML documents (*.scxml)");
      break;
  }
  const QString path = AskExportPath(this, QStringLiteral("automata.") + suffix,
                                     {filter, tr("All files (*)")}, suffix);
  // An empty path means there is nowhere to write, so nothing is exported.
  if (!path.isEmpty()) ExportGraphs(format, path);
}

// Brings the content up to date on showing, since steps may have passed while the window was
// hidden.
void StatesWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

// Graph and header are set on every call, as the coverage or the model's state can change without
// a new step; the list below is skipped when its step is already shown.
void StatesWindow::Refresh() {
  graph_->Show({sim_.A0().state(), sim_.A0().A1().state(), sim_.A0().A2().state()},
               {trace_.ArcOf(0), trace_.ArcOf(1), trace_.ArcOf(2)});
  QString header = tr("Step %1: A0 in state %2, A1 in state %3, A2 in state %4")
                       .arg(sim_.record().modelTime)
                       .arg(sim_.A0().state())
                       .arg(sim_.A0().A1().state())
                       .arg(sim_.A0().A2().state());
  if (graph_->coverageShown())
    header +=
        tr("    Verified: grey and dashed never reachable, blue reachable and not yet "
           "taken, \u00d7N taken in N steps of the history");
  header_->setText(header);
  // shownStep_ starts with all bits set, so the first call fills the list even when the trace has
  // completed no step.
  if (trace_.Completed() == shownStep_) return;
  shownStep_ = trace_.Completed();

  // Rows are reused: a step asks a similar number of questions each time.
  const int count = static_cast<int>(trace_.LineCount());
  // Going from 12 lines to 9 deletes the last three rows. takeTopLevelItem hands the item over to
  // the caller, hence the delete.
  while (lines_->topLevelItemCount() > count)
    delete lines_->takeTopLevelItem(lines_->topLevelItemCount() - 1);
  while (lines_->topLevelItemCount() < count) lines_->addTopLevelItem(new QTreeWidgetItem());
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = lines_->topLevelItem(i);
    const std::string_view bytes = trace_.LineBytes(static_cast<std::size_t>(i));
    const int automaton = trace_.LineAutomaton(static_cast<std::size_t>(i));
    item->setText(0, QStringLiteral("A%1").arg(automaton));
    // Kept as a number beside the text, so that StepLineAutomata need not parse "A1".
    item->setData(0, Qt::UserRole, automaton);
    // Starts empty for each row, because both translators append to it.
    std::string text;
    if (english_)
      AppendEnglishLineUtf8(bytes, text);
    else
      AppendCp1251AsUtf8(bytes, text);
    item->setText(1, QString::fromStdString(text));
    item->setForeground(1, LineColor(bytes));
  }
}

void StatesWindow::setEnglish(bool english) {
  if (english == english_) return;
  english_ = english;
  // Without this reset Refresh would find the same step already shown and leave the rows in the
  // old language.
  shownStep_ = ~std::uint64_t{0};  // the lines are shown anew
  Refresh();
}

// Reads the rows back from the list, so it gives what the last refresh put there rather than what
// the trace holds now.
QStringList StatesWindow::StepLines() const {
  QStringList out;
  for (int i = 0; i < lines_->topLevelItemCount(); ++i) out << lines_->topLevelItem(i)->text(1);
  return out;
}

// Goes through the same rows in the same order, so entry i belongs to line i of StepLines.
QList<int> StatesWindow::StepLineAutomata() const {
  QList<int> out;
  for (int i = 0; i < lines_->topLevelItemCount(); ++i)
    out << lines_->topLevelItem(i)->data(0, Qt::UserRole).toInt();
  return out;
}

}  // namespace vantrel::insight
