/*
 * Turns the simulator's statistics into text in one place, CollectFigures, which feeds both the
 * tables and the CSV export. The constructor builds the widgets, writes the figure names once and
 * ends with Refresh, which rewrites the values by row index and then the plots. So CollectFigures
 * has to give the same entries in the same order at each call. The plots come from the sample ring
 * and are rebuilt only when its version differs from the one last drawn. CSV export collects the
 * figures anew, while picture export renders a chart view as it stands.
 */
#include "app/insight/StatisticsWindow.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/insight/ExportFile.h"
#include "app/insight/SampleRing.h"
#include "model/SaveFile.h"
#include "model/Simulator.h"

namespace vantrel::insight {
namespace {

QString Count(std::uint64_t n) { return QString::number(n); }

// Means get two decimals; medians are whole or halves and print as such.
void AddDurations(Figures& f, const QString& what, const DurationStats& d) {
  // With no durations recorded the three rows are still added, with empty values, so the number of
  // rows doesn't depend on how far the run has come.
  const bool any = d.Count() != 0;
  f.general.emplace_back(what + QStringLiteral(" mean (steps)"),
                         any ? QString::number(d.Mean(), 'f', 2) : QString());
  // A median equal to its own floor gets no decimals, others get one: 7.0 prints as "7" and 7.5 as
  // "7.5".
  f.general.emplace_back(
      what + QStringLiteral(" median (steps)"),
      any ? QString::number(d.Median(), 'f', d.Median() == std::floor(d.Median()) ? 0 : 1)
          : QString());
  f.general.emplace_back(what + QStringLiteral(" maximum (steps)"),
                         any ? QString::number(d.Max()) : QString());
}

// Quotes a field only when it holds a comma, a quote or a line feed; a"b becomes "a""b".
QString CsvField(const QString& s) {
  if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
      !s.contains(QLatin1Char('\n')))
    return s;
  QString q = s;
  // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
  // too.
  q.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// The item has no owner yet: the caller hands it to a table with setItem, which takes it over.
QTableWidgetItem* ReadOnlyItem() {
  auto* item = new QTableWidgetItem();
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// A small chart with one line and no legend, its step axis below and value axis at the left.
QChart* MakeChart(const QString& title, QLineSeries* series, QValueAxis* steps,
                  QValueAxis* values) {
  auto* chart = new QChart();
  chart->setTitle(title);
  chart->legend()->hide();
  chart->setAnimationOptions(QChart::NoAnimation);
  // The chart takes over the series here and the axes below, whatever parent they were created
  // with; the chart itself is taken over by the view it is passed to.
  chart->addSeries(series);
  steps->setTitleText(QStringLiteral("Step"));
  steps->setLabelFormat(QStringLiteral("%d"));
  chart->addAxis(steps, Qt::AlignBottom);
  chart->addAxis(values, Qt::AlignLeft);
  // An axis can be attached only once it and the series are both in the chart. Without the
  // attachment the points would not follow the ranges set in RefreshPlots.
  series->attachAxis(steps);
  series->attachAxis(values);
  chart->setMargins(QMargins(4, 4, 4, 4));
  return chart;
}

}  // namespace

// Gives sixteen general entries, six of them from AddDurations, whatever the state of the run. The
// window pairs them with its rows by position alone, so an entry must not be added only under some
// condition.
Figures CollectFigures(const Simulator& sim) {
  const RunStats& s = sim.stats();
  Figures f;
  f.general.emplace_back(QStringLiteral("Step"), QString::number(sim.record().modelTime));
  f.general.emplace_back(QStringLiteral("Passengers entered"), Count(s.entered));
  f.general.emplace_back(QStringLiteral("Passengers delivered"), Count(s.delivered));
  f.general.emplace_back(QStringLiteral("Passengers walked away"), Count(s.walkedAway));
  f.general.emplace_back(QStringLiteral("Waiting on the floors now"),
                         Count(sim.record().menOnFloors));
  f.general.emplace_back(QStringLiteral("Riding in the cabin now"), Count(sim.record().menInLift));
  f.general.emplace_back(QStringLiteral("Scheduled to come"), Count(sim.record().menWaiting));
  // Boarded passengers have no counter of their own here: the number of recorded waiting times
  // stands for them.
  f.general.emplace_back(QStringLiteral("Passengers boarded"), Count(s.waitTime.Count()));
  AddDurations(f, QStringLiteral("Waiting time"), s.waitTime);
  AddDurations(f, QStringLiteral("Ride time"), s.rideTime);
  f.general.emplace_back(QStringLiteral("Trips"), Count(s.trips));
  f.general.emplace_back(QStringLiteral("Door cycles"), Count(s.doorCycles));
  for (int k = 0; k < kFloorCount; ++k) {
    // The order of the three columns is shared with kFloorColumns and with the header labels set
    // in the constructor; change them together.
    f.floors[k][0] = Count(s.floors[k].entered);
    f.floors[k][1] = Count(s.floors[k].delivered);
    f.floors[k][2] = Count(s.floors[k].walkedAway);
  }
  return f;
}

QString FiguresCsv(const Figures& figures) {
  QString out = QStringLiteral("figure,value\r\n");
  for (const auto& [name, value] : figures.general)
    out += CsvField(name) + ',' + CsvField(value) + "\r\n";
  // Floor 2, column 1 with the value 5 gives the row "floor 2 delivered,5".
  for (int k = 0; k < kFloorCount; ++k)
    for (int c = 0; c < 3; ++c)
      out += QStringLiteral("floor %1 %2,%3\r\n")
                 .arg(k)
                 .arg(QLatin1String(Figures::kFloorColumns[c]))
                 .arg(CsvField(figures.floors[k][c]));
  return out;
}

// Qt::Window makes this a window of its own even when it has a parent. The widget pointers hold
// nothing usable until they are assigned here, so Refresh can come only at the end.
StatisticsWindow::StatisticsWindow(const Simulator& sim, const SampleRing& samples, QWidget* parent)
    : QWidget(parent, Qt::Window), sim_(sim), samples_(samples) {
  setWindowTitle(tr("Statistics"));
  setObjectName(QStringLiteral("statisticsWindow"));

  // Used only for the number of rows and their names; the values are filled in by Refresh.
  const Figures initial = CollectFigures(sim);
  figures_ = new QTableWidget(static_cast<int>(initial.general.size()), 2, this);
  figures_->setObjectName(QStringLiteral("figures"));
  figures_->setHorizontalHeaderLabels({tr("Figure"), tr("Value")});
  figures_->verticalHeader()->hide();
  figures_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  figures_->horizontalHeader()->setStretchLastSection(true);
  figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  figures_->setFocusPolicy(Qt::ClickFocus);  // no focus frame on a cell until one is clicked
  // Both cells of a row need an item now, because Refresh calls setText on the value items without
  // checking that they exist.
  for (int r = 0; r < figures_->rowCount(); ++r) {
    QTableWidgetItem* name = ReadOnlyItem();
    name->setText(initial.general[static_cast<std::size_t>(r)].first);
    figures_->setItem(r, 0, name);
    QTableWidgetItem* value = ReadOnlyItem();
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    figures_->setItem(r, 1, value);
  }
  figures_->resizeRowsToContents();
  // Header, rows and both frame edges add up to the full height, taking row 0 as the height of
  // each row: a header of 26, sixteen rows of 24 and a frame of 1 give 26 + 384 + 2 = 412. The
  // rows must be resized first, since rowHeight(0) is read here. With that height the scroll bar
  // can be switched off.
  figures_->setFixedHeight(figures_->horizontalHeader()->sizeHint().height() +
                           figures_->rowCount() * figures_->rowHeight(0) +
                           2 * figures_->frameWidth());
  figures_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  floors_ = new QTableWidget(kFloorCount, 3, this);
  floors_->setObjectName(QStringLiteral("floors"));
  floors_->setHorizontalHeaderLabels({tr("Entered"), tr("Delivered"), tr("Walked away")});
  // The labels are written out one by one, so a change of kFloorCount needs a matching change
  // here.
  floors_->setVerticalHeaderLabels(
      {tr("Floor 0"), tr("Floor 1"), tr("Floor 2"), tr("Floor 3"), tr("Floor 4")});
  floors_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  floors_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  floors_->setFocusPolicy(Qt::ClickFocus);
  for (int k = 0; k < kFloorCount; ++k)
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = ReadOnlyItem();
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      floors_->setItem(k, c, item);
    }
  floors_->resizeRowsToContents();
  floors_->setFixedHeight(floors_->horizontalHeader()->sizeHint().height() +
                          kFloorCount * floors_->rowHeight(0) + 2 * floors_->frameWidth());
  floors_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  export_ = new QPushButton(tr("&Export CSV..."), this);
  export_->setObjectName(QStringLiteral("exportCsv"));
  connect(export_, &QPushButton::clicked, this, &StatisticsWindow::ChooseFileAndExport);

  // Height in floors: 4 - cabinPosition, so floor 0 is at the bottom of the plot.
  height_ = new QLineSeries(this);
  height_->setName(tr("Cabin height"));
  heightSteps_ = new QValueAxis(this);
  auto* floorAxis = new QValueAxis(this);
  floorAxis->setRange(kBottomFloor, kTopFloor);
  // The tick count includes both ends of the range, so floors 0 to 4 with five ticks get a tick on
  // each whole floor.
  floorAxis->setTickCount(kFloorCount);
  floorAxis->setLabelFormat(QStringLiteral("%d"));
  floorAxis->setTitleText(tr("Floor"));
  auto* heightView = new QChartView(
      MakeChart(tr("Cabin height (trajectory)"), height_, heightSteps_, floorAxis), this);
  heightView->setObjectName(QStringLiteral("heightChart"));
  heightView->setRenderHint(QPainter::Antialiasing);

  waiting_ = new QLineSeries(this);
  waiting_->setName(tr("People waiting"));
  // Each chart takes over its own axes, so the step axis can't be shared; RefreshPlots gives both
  // the same range to keep the plots aligned.
  waitingSteps_ = new QValueAxis(this);
  waitingAxis_ = new QValueAxis(this);
  waitingAxis_->setLabelFormat(QStringLiteral("%d"));
  waitingAxis_->setTitleText(tr("People"));
  auto* waitingView = new QChartView(
      MakeChart(tr("People waiting on the floors"), waiting_, waitingSteps_, waitingAxis_), this);
  waitingView->setObjectName(QStringLiteral("waitingChart"));
  waitingView->setRenderHint(QPainter::Antialiasing);

  // The array is indexed by the Plot values, here and in the export methods.
  plots_[kHeightPlot] = heightView;
  plots_[kWaitingPlot] = waitingView;
  for (const Plot plot : {kHeightPlot, kWaitingPlot}) {
    QChartView* view = plots_[plot];
    // With this policy the view shows its own actions as the context menu, so adding them to the
    // view is enough.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const bool svg : {false, true}) {
      auto* a = new QAction(svg ? tr("Export as &SVG...") : tr("Export as &PNG..."), view);
      a->setObjectName(svg ? QStringLiteral("exportSvg") : QStringLiteral("exportPng"));
      // The loop variables are captured by value, as the action fires long after the loop has
      // ended.
      connect(a, &QAction::triggered, this,
              [this, plot, svg] { ChoosePlotFileAndExport(plot, svg); });
      view->addAction(a);
    }
  }

  auto* left = new QVBoxLayout();
  left->addWidget(figures_);
  left->addWidget(floors_);
  left->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(export_);
  left->addLayout(buttons);
  auto* right = new QVBoxLayout();
  right->addWidget(heightView, 1);
  right->addWidget(waitingView, 1);
  auto* layout = new QHBoxLayout(this);
  // The stretch factors 2 and 3 share out the width, roughly 400 to 600 of the first 1000 pixels.
  layout->addLayout(left, 2);
  layout->addLayout(right, 3);
  resize(1000, 660);
  Refresh();
}

// The model may have moved on while the window was hidden, so the contents are renewed each time
// it is shown.
void StatisticsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void StatisticsWindow::Refresh() {
  const Figures f = CollectFigures(sim_);
  for (int r = 0; r < figures_->rowCount(); ++r) {
    const QString& value = f.general[static_cast<std::size_t>(r)].second;
    // The dash is for the screen only: the figure itself stays empty, and the CSV file gets an
    // empty field.
    figures_->item(r, 1)->setText(value.isEmpty() ? QStringLiteral("\u2014") : value);
  }
  for (int k = 0; k < kFloorCount; ++k)
    for (int c = 0; c < 3; ++c) floors_->item(k, c)->setText(f.floors[k][c]);
  RefreshPlots();
}

void StatisticsWindow::RefreshPlots() {
  // Spares copying all the samples when nothing was recorded since the last drawing.
  // plottedVersion_ starts at the largest 64-bit value, so the first call doesn't take a ring at
  // version 0 for one already drawn.
  if (samples_.Version() == plottedVersion_) return;
  plottedVersion_ = samples_.Version();
  const std::size_t n = samples_.Size();
  QList<QPointF> heights, waiting;
  heights.reserve(static_cast<qsizetype>(n));
  waiting.reserve(static_cast<qsizetype>(n));
  std::uint32_t most = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const StepSample& s = samples_.At(i);
    heights.append(QPointF(s.step, s.floor));
    waiting.append(QPointF(s.step, s.waiting));
    most = std::max(most, s.waiting);
  }
  // Replacing the whole list notifies the chart once instead of once per point.
  height_->replace(heights);
  waiting_->replace(waiting);
  const double first = n ? samples_.At(0).step : 1;
  // Keeps the range at least one step wide: no samples give 1 to 2, and a single sample at step 7
  // gives 7 to 8.
  const double last =
      std::max(first + 1, n ? static_cast<double>(samples_.Newest().step) : first + 1);
  heightSteps_->setRange(first, last);
  waitingSteps_->setRange(first, last);
  // Whole people: the top is a multiple of the tick spacing, at least 4.
  const std::uint32_t top = std::max<std::uint32_t>(4, most + (4 - most % 4) % 4);
  // Five ticks make four equal gaps, so a top divisible by 4 puts each label on a whole number.
  // For most = 9 the top is 9 + 3 = 12 with ticks at 0, 3, 6, 9 and 12; for most = 8 nothing is
  // added.
  waitingAxis_->setRange(0, top);
  waitingAxis_->setTickCount(5);
}

void StatisticsWindow::ChooseFileAndExport() {
  const QString path =
      QFileDialog::getSaveFileName(this, tr("Export statistics"), QStringLiteral("statistics.csv"),
                                   tr("CSV files (*.csv);;All files (*)"));
  // The path is empty when the dialog was cancelled.
  if (!path.isEmpty()) ExportCsv(path);
}

// Draws the whole picture into memory first and only then hands the bytes over to be saved.
bool StatisticsWindow::ExportPlot(Plot plot, const QString& path, QSize size) {
  QChartView* view = plots_[plot];
  const auto paint = [view, size](QPainter& painter) {
    // The visible part of the view is scaled without distortion: an 800 by 400 plot asked for at
    // 1000 by 1000 is drawn 1000 by 500.
    view->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), view->viewport()->rect(),
                 Qt::KeepAspectRatio);
  };
  // The path's ending decides the format, not the menu entry chosen: plot.SVG is written as SVG,
  // plot.txt as PNG.
  const QByteArray bytes = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)
                               ? SvgBytes(size, view->chart()->title(), paint)
                               : PngBytes(size, paint);
  return SaveExport(this, path, bytes, tr("The plot"));
}

void StatisticsWindow::ChoosePlotFileAndExport(Plot plot, bool svg) {
  const std::optional<QSize> size = AskPictureSize(this, plots_[plot]->viewport()->size());
  // No size means no export, and the file name is not asked for.
  if (!size) return;
  const QString suffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
  // The names end in a dot so that the suffix completes them, as in "cabin-height.svg".
  const QString name =
      plot == kHeightPlot ? QStringLiteral("cabin-height.") : QStringLiteral("waiting.");
  const QString path = AskExportPath(
      this, name + suffix,
      {svg ? tr("SVG pictures (*.svg)") : tr("PNG pictures (*.png)"), tr("All files (*)")}, suffix);
  if (!path.isEmpty()) ExportPlot(plot, path, *size);
}

// Collects the figures at this moment, so the file can be newer than the tables if the model has
// stepped since the last Refresh.
bool StatisticsWindow::ExportCsv(const QString& path) {
  const QByteArray bytes = FiguresCsv(CollectFigures(sim_)).toUtf8();
  // An empty result means success. The view passed here points into bytes, which therefore has to
  // stay alive through the call.
  const auto error = SaveFileAtomically(
      QFile::encodeName(path).toStdString(),
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!error) return true;
  // Both texts go into one arg call, which fills the places in a single pass, so a "%2" inside the
  // path is not taken for a place to fill.
  QMessageBox::critical(this, tr("Statistics"),
                        tr("The statistics could not be saved to %1.\n\n%2")
                            .arg(path, QString::fromStdString(*error)));
  return false;
}

}  // namespace vantrel::insight
