// Moves in time in the window: the longest time its event loop stops answering during a set of
// moves (gotos to random steps and to the worst places, Back, Forward, the ends) in a long logged
// busy session, with the Log, States, Statistics and History windows open. A thread of its own
// posts a probe to the window's thread every millisecond and times how long each waits to be
// handled, so a stall is seen whatever causes it: the replay, a window's refresh or its repaint.
//   QT_QPA_PLATFORM=offscreen VANTREL_STORE_DIR=DIR move_window_bench [STEPS] [--detail] [--bare]
// --detail prints every move; --bare leaves the tool windows closed (the main window alone).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/HistoryWindow.h"
#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionMenu.h"
#include "app/SessionModel.h"
#include "app/insight/Insight.h"
#include "bench/BenchTable.h"
#include "model/Simulator.h"
#include "protocol/Store.h"
#include "session/Command.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Seconds;

// Probes the window's thread: every millisecond a probe is posted and the time until the event
// loop runs it is taken; the longest such wait since the last Take() is the longest stall.
class StallProbe {
 public:
  explicit StallProbe(QObject* receiver) : receiver_(receiver) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~StallProbe() {
    stop_ = true;
    thread_.join();
  }
  // The longest wait, in ms, since the last call; the probe in flight counts as far as it got.
  double Take() {
    const double inFlight = InFlightMs();
    const double worst = std::max(worst_.exchange(0.0), inFlight);
    return worst;
  }

 private:
  double InFlightMs() const {
    const auto posted = posted_.load();
    if (posted == 0) return 0;
    return static_cast<double>(Now() - posted) / 1e6;
  }
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
  }
  void Loop() {
    while (!stop_) {
      const std::int64_t at = Now();
      posted_ = at;
      QMetaObject::invokeMethod(
          receiver_,
          [this, at] {
            const double ms = static_cast<double>(Now() - at) / 1e6;
            double seen = worst_.load();
            while (ms > seen && !worst_.compare_exchange_weak(seen, ms)) {
            }
            posted_ = 0;
          },
          Qt::QueuedConnection);
      // The next probe goes once this one is handled, so a stall is one long wait.
      while (!stop_ && posted_.load() != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  QObject* receiver_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::int64_t> posted_{0};
  std::atomic<double> worst_{0.0};
};

struct Move {
  std::string what;
  std::function<bool()> start;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  QApplication app(argc, argv);
  UseProgramStyle();
  std::uint32_t steps = 20000000;
  bool detail = false, bare = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--detail") == 0)
      detail = true;
    else if (std::strcmp(argv[i], "--bare") == 0)
      bare = true;
    else
      steps = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
  }
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  SessionModel model(20261222);
  if (!settings.inMemory && !model.UseProtocolStore(settings, &problem)) {
    std::fprintf(stderr, "move_window_bench: the store cannot be used: %s\n", problem.c_str());
    return 2;
  }
  MainDialog window(model);
  window.show();
  model.Do(session::Command::Live(true));
  auto t0 = Clock::now();
  // The steps as one Step of N from the event loop's thread, the windows still closed.
  const session::Outcome made = model.Do(session::Command::Step(steps));
  auto t1 = Clock::now();
  if (made.steps != steps) {
    std::fprintf(stderr, "move_window_bench: the session stopped at step %u: %s\n",
                 model.session().Latest(), model.model().protocol().FullMessage().c_str());
    return 2;
  }
  if (!bare) {
    window.OnLogWindow();
    window.insight().ShowStatesWindow();
    window.insight().ShowStatisticsWindow();
    window.sessionMenu().ShowHistoryWindow();
  }
  auto t2 = Clock::now();
  QApplication::processEvents();
  auto t3 = Clock::now();
  const session::Session& s = model.session();
  const std::uint32_t first = s.First(), latest = s.Latest(), gap = s.history().CheckpointGap();
  std::printf(
      "%u logged busy steps in %.1f s (%.2f GiB of protocol, one checkpoint every %u steps); the "
      "windows opened in %.2f s and drawn in %.2f s\n\n",
      steps, Seconds(t0, t1), static_cast<double>(model.model().protocol().Size()) / (1u << 30),
      gap, Seconds(t1, t2), Seconds(t2, t3));

  std::mt19937 gen(1);
  auto draw = [&gen, first, latest] {
    return first + static_cast<std::uint32_t>(gen() % (latest - first + 1));
  };
  std::vector<Move> moves;
  auto gotoStep = [&](std::uint32_t k) {
    moves.push_back({"goto " + std::to_string(k), [&model, k] { return model.Goto(k); }});
  };
  gotoStep(first);
  gotoStep(latest);
  for (int i = 0; i < 10; ++i) gotoStep(draw());
  // Just before a checkpoint, where the replay is longest.
  for (std::uint32_t j = 1; j <= 4; ++j) {
    const std::uint32_t k = first + (j * ((latest - first) / 5) / gap + 1) * gap - 1;
    if (k < latest) gotoStep(k);
  }
  // Back from a checkpoint, the longest Back; then Forward over it again.
  const std::uint32_t atCheckpoint = first + ((latest - first) / 2 / gap) * gap;
  gotoStep(atCheckpoint);
  moves.push_back({"Back", [&model] { return model.Back(); }});
  moves.push_back({"Forward", [&model] { return model.Forward(); }});
  gotoStep(latest);
  for (int i = 0; i < 5; ++i) moves.push_back({"Back", [&model] { return model.Back(); }});
  for (int i = 0; i < 5; ++i) moves.push_back({"Forward", [&model] { return model.Forward(); }});
  gotoStep(first);

  StallProbe probe(&window);
  double worst = 0;
  std::string worstMove;
  double longestMove = 0;
  for (const Move& m : moves) {
    QApplication::processEvents();
    probe.Take();
    bool ok = false;
    auto a = Clock::now();
    // The move starts from the event loop, as a click or a key starts it.
    QMetaObject::invokeMethod(
        &window, [&] { ok = m.start(); }, Qt::QueuedConnection);
    QApplication::processEvents();
    // Over when no run goes on and the windows have drawn what it shows.
    while (model.running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
    const double took = Seconds(a, Clock::now()) * 1e3;
    // The probe's last wait is seen once it has been answered.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5) QApplication::processEvents(QEventLoop::AllEvents, 1);
    const double stall = probe.Take();
    if (!ok) {
      std::fprintf(stderr, "move_window_bench: %s was refused\n", m.what.c_str());
      return 2;
    }
    if (detail)
      std::printf("%-16s reaches step %10u: %8.1f ms, longest stall %7.1f ms\n", m.what.c_str(),
                  s.Current(), took, stall);
    longestMove = std::max(longestMove, took);
    if (stall > worst) {
      worst = stall;
      worstMove = m.what;
    }
  }
  if (detail) std::printf("\n");
  std::printf("%zu moves; the longest took %.0f ms from start to the windows drawn\n\n",
              moves.size(), longestMove);
  const std::vector<bench::Row> rows = {
      {"the longest the window stops answering during a move in a " + std::to_string(steps) +
           "-step logged busy session, Log, States, Statistics and History open (" + worstMove +
           ")",
       worst, " ms", 100},
  };
  bench::Print(rows);
  return rows[0].ok() ? 0 : 1;
}
