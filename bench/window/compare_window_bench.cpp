// The Compare window on two long protocols: the window's session and a second one, each a busy
// logged run of STEPS steps (about 5,000,000 lines at the default), the second with one more
// passenger from 90% of the way on, so that they differ in many ranges of steps near the end.
// Measured in the window, the protocols in the file store:
// - from the window's opening until the alignment is found and both copies are made, and the
//   longest the event loop went without answering meanwhile (a timer due every 5 ms), once the
//   two Log views have first read their protocols (the Log view's own cost, as in the Log
//   window; printed apart);
// - Next difference from the start through the first 200 differences, and Previous difference
//   back, each with both views, both pictures and both graphs moved and painted: the worst;
// - one Step in the window's session, until the window has followed it.
//   QT_QPA_PLATFORM=offscreen VANTREL_STORE_DIR=DIR compare_window_bench [STEPS]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/CompareWindow.h"
#include "app/DialogBuilder.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "bench/BenchTable.h"
#include "protocol/StepBlocks.h"
#include "protocol/Store.h"
#include "session/Command.h"
#include "session/Player.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Seconds;

void Fail(const std::string& why) {
  std::fprintf(stderr, "compare_window_bench: %s\n", why.c_str());
  std::exit(1);
}

// Waits in the event loop until `done` holds; false after `seconds`.
template <typename F>
bool WaitFor(F done, double seconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (Seconds(start, Clock::now()) > seconds) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  using namespace vantrel::bench;
  QApplication app(argc, argv);
  UseProgramStyle();
  const std::uint32_t steps =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 520000;
  const std::uint32_t at = steps / 10 * 9;
  const std::string seed = "seed 20261222\nlive on\n";
  const std::string mine = seed + "step " + std::to_string(steps) + "\n";
  const std::string theirs = seed + "step " + std::to_string(at) + "\nhuman Extra 0 4 100\nstep " +
                             std::to_string(steps - at) + "\n";

  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (settings.inMemory) Fail("needs the file store (VANTREL_STORE_DIR)");
  SessionModel model(20261222);
  if (!model.UseProtocolStore(settings, &problem)) Fail("the store: " + problem);
  MainDialog window(model);
  window.show();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mine.scenario"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) Fail("cannot write the scenario");
    f.write(mine.data(), static_cast<qint64>(mine.size()));
  }
  if (!model.OpenSession(path) || !WaitFor([&] { return !model.running(); }, 600))
    Fail("the window's session did not open");

  auto other = std::make_unique<session::Session>();
  if (!other->UseProtocolStore(settings, &problem)) Fail("the store: " + problem);
  other->Start();
  other->Restart();
  {
    session::Player player(*other, theirs, session::Player::Mode::kReplay);
    while (!player.Advance(1u << 20)) {
    }
  }
  const std::size_t bytes[2] = {model.model().protocol().Size(), other->model().protocol().Size()};
  const std::uint64_t lines[2] = {CountLineEnds(model.model().protocol().Bytes()),
                                  CountLineEnds(other->model().protocol().Bytes())};

  // The window opens. Its views first read the protocols, one a turn of the event loop; from
  // then on a timer due every 5 ms sees how long the event loop goes without answering.
  const auto opened = Clock::now();
  auto* w = new CompareWindow(model, std::move(other));
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->show();
  if (!WaitFor([&] { return w->viewsRead(); }, 600)) Fail("the views read nothing");
  const double read = Seconds(opened, Clock::now());
  QElapsedTimer sinceTick;
  double longestGap = 0;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, static_cast<double>(sinceTick.restart()));
  });
  sinceTick.start();
  probe.start();
  if (!WaitFor([&] { return w->settled(); }, 600)) Fail("the window did not settle");
  const double settledAfter = Seconds(opened, Clock::now());
  probe.stop();
  const session::ProtocolAlignment& al = w->alignment();
  if (al.equal() || al.firstStep() != at + 1) Fail("the first difference is not at its step");

  // Next difference through the first 200 differences from the start, then Previous back.
  w->ShowStep(1);
  WaitFor([&] { return w->settled(); }, 60);
  double worstNext = 0, worstPrevious = 0;
  int nexts = 0, previouses = 0;
  for (; nexts < 200; ++nexts) {
    const auto t0 = Clock::now();
    if (!w->NextDifference()) break;
    w->repaint();
    QApplication::processEvents();
    worstNext = std::max(worstNext, Seconds(t0, Clock::now()));
    if (!w->settled()) Fail("Next difference left the window unsettled");
  }
  for (; previouses < nexts; ++previouses) {
    const auto t0 = Clock::now();
    if (!w->PreviousDifference()) break;
    w->repaint();
    QApplication::processEvents();
    worstPrevious = std::max(worstPrevious, Seconds(t0, Clock::now()));
  }
  if (nexts < 100 || previouses + 1 < nexts) Fail("too few differences to move through");

  // One Step in the window's session: the alignment and the copy of it follow.
  const auto stepped = Clock::now();
  model.Do(session::Command::Step(1));
  if (!WaitFor([&] { return w->settled(); }, 600)) Fail("the window did not settle after a step");
  const double followed = Seconds(stepped, Clock::now());
  if (w->copy(0).Latest() != model.session().Current()) Fail("the copy did not follow the step");

  std::printf(
      "two logged busy runs of %u steps: %llu and %llu lines (%.0f and %.0f MiB); first "
      "difference at step %u, %llu differing steps in %zu ranges\n"
      "the views' first reading of the protocols %.3f s after the window opened; the alignment "
      "found and both copies made %.2f s after it opened; %d Next and %d Previous difference\n\n",
      steps, static_cast<unsigned long long>(lines[0]), static_cast<unsigned long long>(lines[1]),
      static_cast<double>(bytes[0]) / (1024.0 * 1024.0),
      static_cast<double>(bytes[1]) / (1024.0 * 1024.0), al.firstStep(),
      static_cast<unsigned long long>(al.StepCount()), al.steps().size(), read, settledAfter, nexts,
      previouses);
  const std::vector<Row> rows = {
      {"Next difference in the Compare window on two 5,000,000-line protocols, views, pictures "
       "and graphs moved and painted (worst)",
       worstNext * 1000, " ms", 50},
      {"the same, Previous difference (worst)", worstPrevious * 1000, " ms", 50},
      {"the longest the window did not answer while the alignment was found and both copies "
       "made (after the views' first reading)",
       longestGap, " ms", 100},
      {"one Step in the window's session: until the alignment and the copy of the session "
       "follow (the 200 ms the window waits for the session to stand still included)",
       followed * 1000, " ms", 500},
  };
  Print(rows);
  w->close();
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
