// Renders the States and Statistics windows after a scripted run to states-window.png and
// statistics-window.png in the given directory.
// Usage: vantrel-insight-snapshot OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "InsightRig.h"
#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "automata/ArcTables.h"

namespace {

bool Save(QWidget& w, const QString& path) {
  if (w.grab().save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QDir out(QString::fromLocal8Bit(argv[1]));

  // A busy stretch: passengers added by hand, then random arrivals for a while.
  vantrel::insighttest::InsightRig rig;
  rig.Do(vantrel::session::Command::Seed(7));
  rig.Add(2, 4);
  rig.Add(0, 3);
  rig.Add(3, 1, 40);
  rig.Add(4, 0, 600, 60);
  rig.Do(vantrel::session::Command::Live(true));
  for (int i = 0; i < 1800; ++i) rig.Step();
  rig.Add(1, 4);
  rig.Add(3, 0);
  // Stop on the step where the cabin arrives at a floor where it is to stop: the cabin drive
  // comes to rest and the controller decides.
  auto arrived = [&] {
    const int a0 = rig.insight->trace().ArcOf(0);
    return a0 == vantrel::arc::kA0UpStop || a0 == vantrel::arc::kA0DownStop;
  };
  for (int i = 0; i < 3000 && !arrived(); ++i) rig.Step();
  rig.Flush();

  vantrel::insight::StatesWindow& states = rig.insight->States();
  states.resize(1000, 840);
  rig.insight->ShowStatesWindow();
  vantrel::insight::StatisticsWindow& statistics = rig.insight->Statistics();
  statistics.resize(1000, 660);
  rig.insight->ShowStatisticsWindow();
  app.processEvents();

  const bool ok = Save(states, out.filePath(QStringLiteral("states-window.png"))) &&
                  Save(statistics, out.filePath(QStringLiteral("statistics-window.png")));
  return ok ? 0 : 1;
}
