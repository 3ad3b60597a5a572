// The "Statistics" window: the run's figures (passengers entered, delivered, walked away and
// waiting; waiting and ride times; per floor; trips and door cycles), plots of the cabin's
// height and of the people waiting over the last steps, and an export of the figures as CSV.
// Each plot's context menu exports it as a PNG or SVG picture of a chosen size.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

#include "automata/ShaftState.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;
class QTableWidget;
class QPushButton;

namespace vantrel {
class Simulator;
}

namespace vantrel::insight {

class SampleRing;

// The figures as text, the same for the window and the CSV file; an empty value is a figure
// that has none yet (a mean of no passengers).
struct Figures {
  std::vector<std::pair<QString, QString>> general;
  static constexpr const char* kFloorColumns[3] = {"entered", "delivered", "walked away"};
  QString floors[kFloorCount][3];
};

Figures CollectFigures(const Simulator& sim);
// "figure,value" rows, per-floor figures named "floor F entered" and so on; CR LF line ends.
QString FiguresCsv(const Figures& figures);

class StatisticsWindow : public QWidget {
  Q_OBJECT

 public:
  // The model and the samples must outlive the window.
  StatisticsWindow(const Simulator& sim, const SampleRing& samples, QWidget* parent = nullptr);

  // Shows the current figures and the samples recorded so far.
  void Refresh();
  // Writes the figures to path; on failure shows an error box naming the file.
  bool ExportCsv(const QString& path);
  // The plots: the cabin's height, then the people waiting.
  enum Plot { kHeightPlot, kWaitingPlot };
  // Draws the plot, as shown and scaled to fit `size`, into a picture of that size at path: SVG
  // when the name ends in ".svg", PNG otherwise. Names the file in the window's note, or shows
  // an error box.
  bool ExportPlot(Plot plot, const QString& path, QSize size);

  QTableWidget& figuresTable() { return *figures_; }
  QTableWidget& floorsTable() { return *floors_; }
  QLineSeries& heightSeries() { return *height_; }
  QLineSeries& waitingSeries() { return *waiting_; }
  QPushButton& exportButton() { return *export_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ChooseFileAndExport();
  void RefreshPlots();
  void ChoosePlotFileAndExport(Plot plot, bool svg);

  const Simulator& sim_;
  const SampleRing& samples_;
  QTableWidget* figures_;
  QTableWidget* floors_;
  QPushButton* export_;
  QLineSeries* height_;
  QLineSeries* waiting_;
  QValueAxis* heightSteps_;
  QValueAxis* waitingSteps_;
  QValueAxis* waitingAxis_;
  QChartView* plots_[2] = {};
  std::uint64_t plottedVersion_ = ~std::uint64_t{0};
};

}  // namespace vantrel::insight
