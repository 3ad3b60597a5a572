// The Statistics window: its figures against counts taken from the protocol of a scripted run,
// the plots of the last 2,000 steps, and the CSV export with its errors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineSeries>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>

#include "InsightRig.h"
#include "app/insight/StatisticsWindow.h"

namespace vantrel::insighttest {
namespace {

using insight::StatisticsWindow;

// Finds the row by its label in column 0 and returns the text next to it. An unknown label records
// a failure without ending the test and returns an empty string.
QString Shown(StatisticsWindow& w, const QString& figure) {
  QTableWidget& t = w.figuresTable();
  for (int r = 0; r < t.rowCount(); ++r)
    if (t.item(r, 0)->text() == figure) return t.item(r, 1)->text();
  ADD_FAILURE() << "no figure " << figure.toStdString();
  return {};
}

double ShownNumber(StatisticsWindow& w, const QString& figure) {
  bool ok = false;
  const double v = Shown(w, figure).toDouble(&ok);
  EXPECT_TRUE(ok) << figure.toStdString() << " = " << Shown(w, figure).toStdString();
  return v;
}

// Counts read from the protocol text alone.
struct ProtocolCounts {
  // Each field is the step of one event, and -1 means its line has not been read. Only the entry
  // line gives the starting floor.
  struct Passenger {
    int floor = -1, enteredAt = -1, boardedAt = -1, arrivedAt = -1, walkedAt = -1;
  };
  std::map<QString, Passenger> passengers;
  int delivered[5] = {}, entered[5] = {}, walked[5] = {};
  int trips = 0, doorCycles = 0;
  std::vector<double> waits, rides;
};

// Reads the protocol in order and dates each event with the step of the latest header line. The
// branches exclude one another, so a line counts for one event at most.
ProtocolCounts CountProtocol(std::string_view bytes) {
  static const QRegularExpression stepRe(QStringLiteral("^>>>>> Шаг (\\d+)\\."));
  static const QRegularExpression enterRe(
      QStringLiteral("\\*\\* Пассажир (\\S+) с этажа (\\d) решил попасть"));
  static const QRegularExpression boardRe(QStringLiteral("\\*\\* Пассажир (\\S+) вошёл в лифт"));
  static const QRegularExpression arriveRe(
      QStringLiteral("\\*\\* Пассажир (\\S+) приехал на этаж (\\d)"));
  static const QRegularExpression walkRe(
      QStringLiteral("\\*\\* Пассажир (\\S+) решил пойти пешком"));
  // Matches only moves of A0 out of state 1. A move to 3 or 4 counts as a trip and a move to 2 as
  // a door cycle, so going from 1 to 3 adds one trip and no door cycle.
  static const QRegularExpression moveRe(
      QStringLiteral("Автомат A0 перешёл из состояния 1 в состояние (\\d)"));
  ProtocolCounts c;
  int step = 0;
  for (const std::string& raw : ProtocolLines(bytes)) {
    const QString line = QString::fromStdString(raw);
    QRegularExpressionMatch m;
    if ((m = stepRe.match(line)).hasMatch()) {
      step = m.captured(1).toInt();
    } else if ((m = enterRe.match(line)).hasMatch()) {
      // The entry line creates the record; later lines find it by the passenger's name, so names
      // must be unique within a run.
      auto& p = c.passengers[m.captured(1)];
      p.floor = m.captured(2).toInt();
      p.enteredAt = step;
      ++c.entered[p.floor];
    } else if ((m = boardRe.match(line)).hasMatch()) {
      auto& p = c.passengers[m.captured(1)];
      p.boardedAt = step;
      // The wait is a difference of step numbers: entering at step 1 and boarding at step 9 gives
      // 8. The entry line must come before this one.
      c.waits.push_back(p.boardedAt - p.enteredAt);
    } else if ((m = arriveRe.match(line)).hasMatch()) {
      auto& p = c.passengers[m.captured(1)];
      p.arrivedAt = step;
      // Deliveries are counted by the floor arrived at, entries by the floor started from.
      ++c.delivered[m.captured(2).toInt()];
      c.rides.push_back(p.arrivedAt - p.boardedAt);
    } else if ((m = walkRe.match(line)).hasMatch()) {
      auto& p = c.passengers[m.captured(1)];
      p.walkedAt = step;
      // The pattern for walking away captures no floor, so the one stored on entry is used.
      ++c.walked[p.floor];
    } else if ((m = moveRe.match(line)).hasMatch()) {
      const int to = m.captured(1).toInt();
      c.trips += to == 3 || to == 4 ? 1 : 0;
      c.doorCycles += to == 2 ? 1 : 0;
    }
  }
  return c;
}

// The list must not be empty, as the sum is divided by its size; the caller asserts the sizes
// first.
double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return s / static_cast<double>(v.size());
}
// Takes a copy, since sorting must not disturb the order of the caller's list. An even count
// averages the two middle values: 4 and 10 give 7. The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs action while closing any message box it opens; returns the box's text.
QString CaptureMessageBox(const std::function<void()>& action) {
  QString text;
  // A modal box run with exec() holds up the action but keeps an event loop going, so the timer
  // still fires and can close the box. Without it the test would wait for a click.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  poll.start();
  action();
  // Still empty if no box was seen, which the test of a successful export relies on.
  return text;
}

// Three passengers: P1 from floor 0 to 4 and P3 (scheduled for step 30) from 4 to 2 are
// carried; P2 on floor 3 gives up after 5 steps.
TEST(StatisticsWindow, FiguresEqualCountsFromTheProtocol) {
  InsightRig rig;
  StatisticsWindow& w = rig.insight->Statistics();
  rig.insight->ShowStatisticsWindow();
  rig.Add(0, 4, 600, 0, "P1");
  rig.Add(3, 1, 5, 0, "P2");
  rig.Add(4, 2, 600, 30, "P3");
  // Runs until nobody is left in any of the three counts; the limit of 5000 steps keeps a stuck
  // model from hanging the test.
  for (int i = 0;
       i < 5000 &&
       rig.sim.record().menInLift + rig.sim.record().menOnFloors + rig.sim.record().menWaiting > 0;
       ++i)
    rig.Step();
  rig.Flush();

  const ProtocolCounts c = CountProtocol(rig.sim.protocol().Bytes());
  // The parsed counts are checked first, so that patterns matching nothing cannot pass as zeros,
  // and the means, medians and maxima below have values to work on.
  ASSERT_EQ(c.passengers.size(), 3u);
  const auto& p1 = c.passengers.at(QStringLiteral("P1"));
  ASSERT_GT(p1.boardedAt, p1.enteredAt);
  ASSERT_GT(p1.arrivedAt, p1.boardedAt);
  // P2 enters at step 1, before any step is run, and waits 5 steps, so the walk is logged at step
  // 6.
  ASSERT_EQ(c.passengers.at(QStringLiteral("P2")).walkedAt, 1 + 5);
  ASSERT_EQ(c.passengers.at(QStringLiteral("P3")).enteredAt, 30);
  ASSERT_EQ(c.waits.size(), 2u);
  ASSERT_EQ(c.rides.size(), 2u);

  EXPECT_EQ(ShownNumber(w, QStringLiteral("Step")), rig.sim.record().modelTime);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Passengers entered")), 3);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Passengers delivered")), 2);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Passengers walked away")), 1);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Passengers boarded")), 2);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Waiting on the floors now")), 0);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Riding in the cabin now")), 0);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Scheduled to come")), 0);
  // The tolerance of half a hundredth allows for rounding in the displayed text. The median of two
  // whole numbers ends in .0 or .5 and is compared exactly.
  EXPECT_NEAR(ShownNumber(w, QStringLiteral("Waiting time mean (steps)")), Mean(c.waits), 0.005);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Waiting time median (steps)")), Median(c.waits));
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Waiting time maximum (steps)")),
            *std::max_element(c.waits.begin(), c.waits.end()));
  EXPECT_NEAR(ShownNumber(w, QStringLiteral("Ride time mean (steps)")), Mean(c.rides), 0.005);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Ride time median (steps)")), Median(c.rides));
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Ride time maximum (steps)")),
            *std::max_element(c.rides.begin(), c.rides.end()));
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Trips")), c.trips);
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Door cycles")), c.doorCycles);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("floor " + std::to_string(k));
    // The columns are entered, delivered and walked away. P1 adds to floor 0 in the first and to
    // floor 4 in the second; P2 adds to floor 3 in the first and third.
    EXPECT_EQ(w.floorsTable().item(k, 0)->text().toInt(), c.entered[k]);
    EXPECT_EQ(w.floorsTable().item(k, 1)->text().toInt(), c.delivered[k]);
    EXPECT_EQ(w.floorsTable().item(k, 2)->text().toInt(), c.walked[k]);
  }
}

// After one step the passenger is on the floor but has not boarded, so there are no times to
// summarise and a dash is expected instead of 0.
TEST(StatisticsWindow, TimesHaveNoValueBeforeAnyoneBoards) {
  InsightRig rig;
  StatisticsWindow& w = rig.insight->Statistics();
  rig.insight->ShowStatisticsWindow();
  rig.Add(0, 4);
  rig.Step();
  rig.Flush();
  EXPECT_EQ(Shown(w, QStringLiteral("Waiting on the floors now")), QStringLiteral("1"));
  for (const char* f :
       {"Waiting time mean (steps)", "Waiting time median (steps)", "Ride time maximum (steps)"})
    EXPECT_EQ(Shown(w, QLatin1String(f)), QStringLiteral("\u2014")) << f;
}

// Samples are taken while the window is hidden; when shown it plots the last 2,000 steps in
// order, height in floors (4 - cabinPosition) and people waiting. A reset starts the plots over.
TEST(StatisticsWindow, PlotsTheLast2000StepsRecordedWhileHidden) {
  InsightRig rig;
  // The fixed seed is set before live arrivals are switched on, so the random passengers are the
  // same on each run.
  rig.Do(session::Command::Seed(3));
  rig.Do(session::Command::Live(true));
  rig.Add(0, 4);
  std::map<double, std::pair<double, double>> expected;  // step -> (floor, waiting)
  for (int i = 0; i < 2600; ++i) {
    rig.Step();
    // The cabin position counts down from the top: position 0 is floor 4 and position 4 is floor
    // 0.
    expected[rig.sim.record().modelTime] = {4.0 - rig.sim.shaft().cabinPosition,
                                            double(rig.sim.record().menOnFloors)};
  }
  rig.Flush();
  // The test first asks for the window after the run, so its points must come from samples
  // gathered without it on screen.
  StatisticsWindow& w = rig.insight->Statistics();
  rig.insight->ShowStatisticsWindow();

  const QList<QPointF> heights = w.heightSeries().points();
  const QList<QPointF> waiting = w.waitingSeries().points();
  ASSERT_EQ(heights.size(), 2000);
  ASSERT_EQ(waiting.size(), 2000);
  // Model time starts at 1, so 2600 steps end at 2601 and the last 2000 points run from 602 to
  // 2601.
  EXPECT_EQ(heights.front().x(), 2601 - 1999);
  EXPECT_EQ(heights.back().x(), 2601);
  // The extremes start at the opposite ends of the range, so the first sample replaces them. They
  // show that the compared series were not flat or all zero.
  double lowest = 4, highest = 0, mostWaiting = 0;
  for (qsizetype i = 0; i < heights.size(); ++i) {
    const auto& e = expected.at(heights[i].x());
    ASSERT_EQ(heights[i].y(), e.first) << "step " << heights[i].x();
    ASSERT_EQ(waiting[i].x(), heights[i].x());
    ASSERT_EQ(waiting[i].y(), e.second) << "step " << waiting[i].x();
    lowest = std::min(lowest, e.first);
    highest = std::max(highest, e.first);
    mostWaiting = std::max(mostWaiting, e.second);
  }
  EXPECT_LT(lowest, highest);  // the lift moved in this stretch
  EXPECT_GT(mostWaiting, 0);

  // A reset leaves a single sample at step 1, with the cabin at floor 2 and nobody waiting.
  rig.Do(session::Command::Reset());
  ASSERT_EQ(w.heightSeries().points().size(), 1);
  EXPECT_EQ(w.heightSeries().points().front(), QPointF(1, 2));
  EXPECT_EQ(w.waitingSeries().points().front(), QPointF(1, 0));
  EXPECT_EQ(ShownNumber(w, QStringLiteral("Passengers entered")), 0);
}

TEST(StatisticsWindow, ExportsTheFiguresShownAsCsv) {
  InsightRig rig;
  StatisticsWindow& w = rig.insight->Statistics();
  rig.insight->ShowStatisticsWindow();
  rig.Add(0, 4, 600, 0, "P1");
  // This passenger waits only 3 steps and gives up, which gives the walked-away row checked at the
  // end its value of 1.
  rig.Add(1, 0, 3);
  for (int i = 0; i < 400; ++i) rig.Step();
  rig.Flush();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("stats.csv"));
  QString box;
  bool ok = false;
  box = CaptureMessageBox([&] { ok = w.ExportCsv(path); });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(box.isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  // The closing line break makes split() yield an empty last item, which removeLast() drops.
  // Without this check a real row could be dropped instead.
  ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n")));
  QStringList rows = text.split(QStringLiteral("\r\n"));
  rows.removeLast();
  ASSERT_EQ(rows.takeFirst(), QStringLiteral("figure,value"));
  // Five floors with three counts each add 15 rows after the figures.
  ASSERT_EQ(rows.size(), w.figuresTable().rowCount() + 15);
  for (int r = 0; r < w.figuresTable().rowCount(); ++r) {
    // A dash in the table becomes an empty value in the file, leaving nothing after the comma.
    const QString shown = w.figuresTable().item(r, 1)->text();
    EXPECT_EQ(rows[r], w.figuresTable().item(r, 0)->text() + ',' +
                           (shown == QStringLiteral("\u2014") ? QString() : shown));
  }
  // Floor rows follow floor by floor in this column order: "walked away" for floor 2 is row 3 * 2
  // + 2 = 8 after the figures, counting from 0.
  static const char* const kColumns[3] = {"entered", "delivered", "walked away"};
  for (int k = 0; k < 5; ++k)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(rows[w.figuresTable().rowCount() + 3 * k + c],
                QStringLiteral("floor %1 %2,%3")
                    .arg(k)
                    .arg(QLatin1String(kColumns[c]), w.floorsTable().item(k, c)->text()));
  EXPECT_TRUE(text.contains(QStringLiteral("\r\nPassengers walked away,1\r\n")));
}

// A file that cannot be written gets an error box naming it, and nothing is left behind.
TEST(StatisticsWindow, ReportsAFailedExportNamingTheFile) {
  InsightRig rig;
  StatisticsWindow& w = rig.insight->Statistics();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder already holding the target's name makes the write fail although its parent exists;
  // the other case fails because the parent is missing.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.csv")));
  const QString cases[] = {dir.filePath(QStringLiteral("missing/stats.csv")),
                           dir.filePath(QStringLiteral("taken.csv"))};
  for (const QString& path : cases) {
    SCOPED_TRACE(path.toStdString());
    // Starts as true, so a false result can only come from the export.
    bool ok = true;
    const QString box = CaptureMessageBox([&] { ok = w.ExportCsv(path); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(box.contains(path)) << box.toStdString();
  }
  EXPECT_TRUE(QFileInfo(cases[1]).isDir());
  // The listing covers files and folders, so it also shows that no partial file stayed behind and
  // that the missing folder was not created.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList{QStringLiteral("taken.csv")});
}

}  // namespace
}  // namespace vantrel::insighttest
