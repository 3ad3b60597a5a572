// Long passes in the window against the same steps headless: a Pass of N steps in the main
// window (picture shown; Log window hidden, then open; then also the States and Statistics
// windows) against vantrel-run making the same steps, each timed as a whole, best of three.
//   QT_QPA_PLATFORM=offscreen pass_bench [STEPS]
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryFile>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/DialogBuilder.h"
#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "app/insight/Insight.h"
#include "bench/BenchTable.h"
#include "resources/Templates.h"
#include "session/Command.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Seconds;

constexpr std::uint32_t kSeed = 20261222;

// Seconds for vantrel-run to make `steps` busy steps and write their protocol.
double HeadlessSeconds(std::uint32_t steps) {
  QTemporaryFile scenario;
  if (!scenario.open()) std::abort();
  scenario.write(QStringLiteral("seed %1\nlive on\nstep %2\n").arg(kSeed).arg(steps).toUtf8());
  scenario.flush();
  QProcess run;
  run.setStandardOutputFile(QProcess::nullDevice());
  const auto t0 = Clock::now();
  run.start(QStringLiteral(VANTREL_RUN), {scenario.fileName()});
  if (!run.waitForFinished(600000) || run.exitCode() != 0) std::abort();
  return Seconds(t0, Clock::now());
}

enum class Open { kPicture, kLog, kEverything };

// Seconds for one Pass of `steps` steps in a fresh main window on the same busy model.
double WindowSeconds(std::uint32_t steps, Open open) {
  vantrel::SessionModel model(kSeed);
  vantrel::MainDialog window(model);
  window.show();
  model.Do(vantrel::session::Command::Live(true));
  if (open != Open::kPicture) window.OnLogWindow();
  if (open == Open::kEverything) {
    window.insight().ShowStatesWindow();
    window.insight().ShowStatisticsWindow();
  }
  auto* box = static_cast<QLineEdit*>(window.control(vantrel::res::IDC_STEPS));
  box->setText(QString::number(steps));
  window.UpdateData(true);
  QApplication::processEvents();
  const auto t0 = Clock::now();
  window.OnPass();  // the pass runs from the event loop, in slices
  while (model.running()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  const double seconds = Seconds(t0, Clock::now());
  if (model.model().record().modelTime != steps + 1) std::abort();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vantrel::UseProgramStyle();
  const std::uint32_t steps =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
  double headless = 1e9, picture = 1e9, log = 1e9, everything = 1e9;
  for (int round = 0; round < 3; ++round) {
    headless = std::min(headless, HeadlessSeconds(steps));
    picture = std::min(picture, WindowSeconds(steps, Open::kPicture));
    log = std::min(log, WindowSeconds(steps, Open::kLog));
    everything = std::min(everything, WindowSeconds(steps, Open::kEverything));
  }
  struct Row {
    const char* figure;
    double value, target;
  } rows[] = {
      {"a Pass in the window (picture shown, Log hidden) vs vantrel-run", picture / headless, 2.0},
      {"the same Pass with the Log window open vs vantrel-run", log / headless, 3.0},
      {"the same Pass with the Log, States and Statistics windows open vs vantrel-run",
       everything / headless, 3.0},
  };
  std::printf(
      "Pass of %u busy steps (Live on, fixed seed); vantrel-run %.3f s, window %.3f s, "
      "with Log %.3f s, with all windows %.3f s\n\n",
      steps, headless, picture, log, everything);
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  bool ok = true;
  for (const Row& r : rows) {
    std::printf("| %s | %.3fx | at most %.3fx | %s |\n", r.figure, r.value, r.target,
                r.value <= r.target ? "ok" : "MISSED");
    ok = ok && r.value <= r.target;
  }
  return ok ? 0 : 1;
}
