// A long logged Pass in the window with the Log open and the protocol in the file store: the
// process's peak anonymous memory against 128 MiB plus 3% of the protocol's bytes (room for the
// Log's line index), then jumping to the end of the Log, and finding an absent text against
// memmem over the same bytes.
//   QT_QPA_PLATFORM=offscreen VANTREL_STORE_DIR=DIR store_window_bench [STEPS]
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/DialogBuilder.h"
#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "app/logview/LogTextView.h"
#include "bench/BenchTable.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"
#include "protocol/Store.h"
#include "resources/Templates.h"
#include "session/Command.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Seconds;

// Scans the process's status rows for the anonymous resident size, which Linux gives in KiB. Gives
// -1 when the file cannot be opened or has no such row. It uses nothing but locals, so the sampler
// thread and the main thread may call it at once.
long RssAnonKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "RssAnon:", 8) == 0) {
      // strtol skips the padding after the 8-character label and stops at the unit: a row
      // "RssAnon:   5120 kB" gives 5120.
      kib = std::strtol(line + 8, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  QApplication app(argc, argv);
  UseProgramStyle();
  const std::uint32_t steps =
      argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 20000000;
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  SessionModel model(20261222);
  // A reference, so the checks after the pass read the simulator as the pass left it.
  const Simulator& sim = model.model();
  // In-memory settings end the run before the store is tried. Exit code 2 means nothing could be
  // measured; 1 is kept for a missed target.
  if (settings.inMemory || !model.UseProtocolStore(settings, &problem)) {
    std::fprintf(stderr, "store_window_bench: needs the file store: %s\n", problem.c_str());
    return 2;
  }
  MainDialog window(model);
  window.show();
  model.Do(session::Command::Live(true));
  window.OnLogWindow();
  auto* box = static_cast<QLineEdit*>(window.control(res::IDC_STEPS));
  box->setText(QString::number(steps));
  window.UpdateData(true);
  QApplication::processEvents();

  // RssAnon sampled every 5 ms from another thread, so a busy event loop misses nothing.
  std::atomic<bool> done{false};
  std::atomic<long> peak{0};
  // This thread alone writes the peak, so a plain load and store is enough. A failed reading of -1
  // never exceeds the starting 0 and changes nothing.
  std::thread sampler([&] {
    while (!done.load()) {
      const long kib = RssAnonKiB();
      if (kib > peak.load()) peak.store(kib);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  const long before = RssAnonKiB();
  auto t0 = Clock::now();
  // The pass goes on after this call returns, so events must be handled until running() turns
  // false. The extra round after the loop puts work still queued inside the measured time.
  window.OnPass();
  while (model.running()) QApplication::processEvents(QEventLoop::AllEvents, 50);
  QApplication::processEvents();
  const double passSeconds = Seconds(t0, Clock::now());
  // Set before the join, which would otherwise wait forever; after the join the peak is final.
  done.store(true);
  sampler.join();
  // Model time starts at 1, so 100 steps must end at 101; a pass cut short would give figures for
  // a smaller protocol.
  if (sim.record().modelTime != steps + 1 || sim.protocol().Full()) {
    std::fprintf(stderr, "store_window_bench: the pass stopped at step %u%s\n",
                 sim.record().modelTime, sim.protocol().Full() ? " (store full)" : "");
    return 2;
  }

  LogTextView* view = window.logWindow()->textView();
  const double bytes = static_cast<double>(sim.protocol().Size());
  const double mib = 1024.0 * 1024.0;
  const double peakMiB = static_cast<double>(peak.load()) / 1024.0;
  // For a protocol of 2048 MiB this allows 128 + 61.44 = 189.44 MiB.
  const double allowedMiB = 128.0 + 0.03 * bytes / mib;

  // Jumping to the end: Ctrl+End and the repaint that shows it.
  view->setFocus();
  double jump = 1e9;
  for (int i = 0; i < 3; ++i) {
    // Back at the top and painted before the clock starts, so each round times the whole jump.
    view->setCursorPosition({0, 0});
    view->viewport()->repaint();
    auto j0 = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    // sendEvent returns once the key is handled, and repaint() paints at once instead of queueing,
    // so both fall within the timing.
    QApplication::sendEvent(view, &press);
    view->viewport()->repaint();
    jump = std::min(jump, Seconds(j0, Clock::now()));
  }
  // Lines count from 0: of 5 lines the last is 4. A quick jump that stops short of it fails its
  // row.
  const bool atEnd = view->cursorPosition().line >= view->lineCount() - 1;

  // Finding an absent text from the top, against memmem over the same bytes.
  const QString absent = QStringLiteral("лифт застрял");
  std::string needle;
  // memmem compares raw bytes, so the text is put in the protocol's encoding: 12 bytes here,
  // against 23 in UTF-8.
  Utf8ToCp1251(absent.toStdString(), needle);
  const std::string_view text = sim.protocol().Bytes();
  double find = 1e9, plain = 1e9;
  bool allAbsent = true;
  for (int i = 0; i < 3; ++i) {
    view->setCursorPosition({0, 0});
    auto f0 = Clock::now();
    // Absence is checked every round because a match would end the search early and spoil the
    // ratio.
    allAbsent &= view->FindNext(absent) == LogTextView::FindResult::kNotFound;
    find = std::min(find, Seconds(f0, Clock::now()));
    auto m0 = Clock::now();
    volatile const void* hit = memmem(text.data(), text.size(), needle.data(), needle.size());
    plain = std::min(plain, Seconds(m0, Clock::now()));
    allAbsent &= hit == nullptr;
  }

  std::printf(
      "Pass of %u logged busy steps, Log open, file store: %.1f s, %.2f GB of protocol in %zu "
      "lines; RssAnon %.1f MiB before, peak %.1f MiB; line index %.1f MiB\n\n",
      steps, passSeconds, bytes / 1e9, view->lineCount(), static_cast<double>(before) / 1024.0,
      peakMiB, static_cast<double>(view->indexMemoryBytes()) / mib);
  // Rows carry finished text and their own verdict, since units differ and two verdicts also need
  // a check that the work was really done.
  struct Row {
    std::string figure, measured, target;
    bool ok;
  };
  char m1[96], m2[96], m3[96], t1[64];
  std::snprintf(m1, sizeof m1, "%.1f MiB", peakMiB);
  std::snprintf(t1, sizeof t1, "at most %.1f MiB", allowedMiB);
  std::snprintf(m2, sizeof m2, "%.1f ms", jump * 1e3);
  std::snprintf(m3, sizeof m3, "%.2fx (%.0f ms vs %.0f ms)", find / plain, find * 1e3, plain * 1e3);
  // Verdicts use the unrounded values: a jump of 50.04 ms prints as 50.0 ms and still misses.
  const Row rows[] = {
      {"peak anonymous memory vs 128 MiB + 3% of the protocol's bytes", m1, t1,
       peakMiB <= allowedMiB},
      {"then jumping to the end of the Log (Ctrl+End and repaint)", m2, "at most 50 ms",
       jump <= 0.05 && atEnd},
      {"then finding an absent text / memmem over the same bytes", m3, "at most 3x",
       allAbsent && find / plain <= 3.0},
  };
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  bool ok = true;
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(), r.target.c_str(),
                r.ok ? "ok" : "MISSED");
    ok = ok && r.ok;
  }
  return ok ? 0 : 1;
}
