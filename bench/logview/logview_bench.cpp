// Measures the Log view side by side with the plain way and prints one table:
//   opening on 1,000,000 lines vs QPlainTextEdit::setPlainText of the decoded text,
//   a step with the window open at 5,000,000 vs 5,000 lines,
//   memory added by opening on 5,000,000 lines, relative to the protocol's bytes,
//   finding an absent string in 5,000,000 lines, absolute and vs memmem over the same bytes,
//   switching the 5,000,000 lines to English and back, each with its redraw,
//   finding an absent string in the English of the 5,000,000 lines.
// The protocols are the model's own: random arrivals on, a fixed seed.
#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/logview/LogTextView.h"
#include "bench/BenchTable.h"
#include "model/Random.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"

namespace {

using namespace vantrel;
using vantrel::bench::Clock;
using vantrel::bench::Seconds;

// A model that counts its protocol's lines as it steps.
struct Model {
  LcgRandom random{20240601};
  Simulator sim{random};
  std::size_t lines = 0;
  std::size_t counted = 0;
  Model() {
    sim.Start();
    sim.OnLive(true);
    Count();
  }
  void Count() {
    std::string_view b = sim.protocol().Bytes();
    lines += static_cast<std::size_t>(
        std::count(b.begin() + static_cast<std::ptrdiff_t>(counted), b.end(), '\n'));
    counted = b.size();
  }
  void GrowTo(std::size_t target) {
    while (lines < target) {
      for (int i = 0; i < 1000; ++i) sim.OnStep();
      Count();
    }
  }
};

std::size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Opening the Log window: give it the text, show it, paint it once.
double OpenView(ProtocolWatch& protocol, std::unique_ptr<LogTextView>& keep) {
  auto t0 = Clock::now();
  keep = std::make_unique<LogTextView>();
  keep->resize(720, 420);
  keep->setProtocol(&protocol);
  keep->Refresh();
  keep->show();
  Settle();
  keep->viewport()->repaint();
  return Seconds(t0, Clock::now());
}

double OpenPlain(const Protocol& protocol) {
  auto t0 = Clock::now();
  auto edit = std::make_unique<QPlainTextEdit>();
  edit->setReadOnly(true);
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont f(QStringLiteral("Liberation Mono"));
  f.setPixelSize(15);
  edit->setFont(f);
  edit->resize(720, 420);
  edit->setPlainText(QString::fromStdString(Cp1251ToUtf8(protocol.Bytes())));
  edit->show();
  Settle();
  edit->viewport()->repaint();
  double s = Seconds(t0, Clock::now());
  edit.reset();
  Settle();
  return s;
}

// Mean time of one step with the window open and scrolled to the end: the step, the refresh
// and the repaint. The median of several batches.
double StepWithViewOpen(Model& m, LogTextView& view) {
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  constexpr int kBatches = 7, kSteps = 300;
  std::vector<double> means;
  for (int b = 0; b < kBatches; ++b) {
    auto t0 = Clock::now();
    for (int i = 0; i < kSteps; ++i) {
      m.sim.OnStep();
      view.Refresh();
      view.viewport()->repaint();
    }
    means.push_back(Seconds(t0, Clock::now()) / kSteps);
  }
  std::sort(means.begin(), means.end());
  return means[kBatches / 2];
}

double MinOf(int runs, const std::function<void()>& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

struct Row {
  std::string figure;
  std::string measured;
  std::string target;
  bool ok;
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<Row> rows;

  // 1. Opening at 1,000,000 lines.
  Model big;
  big.GrowTo(1'000'000);
  std::printf("protocol of %zu lines, %.1f MB\n", big.lines,
              static_cast<double>(big.sim.protocol().Size()) / 1e6);
  std::fflush(stdout);
  double plain = OpenPlain(big.sim.protocol());
  std::unique_ptr<LogTextView> view;
  double ours = 1e9;
  for (int i = 0; i < 3; ++i) {
    ours = std::min(ours, OpenView(big.sim.protocolWatch(), view));
    view.reset();
  }
  rows.push_back({"open Log window, 1M lines: view / setPlainText",
                  Format("%.4fx (%.1f ms vs %.0f ms)", ours / plain, ours * 1e3, plain * 1e3),
                  "<= 0.05x", ours / plain <= 0.05});

  // 2. A step with the window open at 5,000 lines vs 5,000,000.
  Model small;
  small.GrowTo(5'000);
  std::unique_ptr<LogTextView> smallView;
  OpenView(small.sim.protocolWatch(), smallView);
  big.GrowTo(5'000'000);
  big.Count();
  std::printf("protocol of %zu lines, %.1f MB\n", big.lines,
              static_cast<double>(big.sim.protocol().Size()) / 1e6);
  std::fflush(stdout);

  // 3. Memory added by opening at 5,000,000 lines (heap in use, mapped blocks included).
  Settle();
  const std::size_t before = HeapInUse();
  OpenView(big.sim.protocolWatch(), view);
  const std::size_t added = HeapInUse() - std::min(HeapInUse(), before);
  const double share = static_cast<double>(added) / static_cast<double>(big.sim.protocol().Size());
  rows.push_back(
      {"memory added by opening, 5M lines / protocol bytes",
       Format("%.2f%% (%.2f MB of %.0f MB)", share * 100, static_cast<double>(added) / 1e6,
              static_cast<double>(big.sim.protocol().Size()) / 1e6),
       "<= 15%", share <= 0.15});

  const double stepSmall = StepWithViewOpen(small, *smallView);
  const double stepBig = StepWithViewOpen(big, *view);
  const double stepSmall2 = StepWithViewOpen(small, *smallView);  // drift check
  const double stepRef = std::min(stepSmall, stepSmall2);
  rows.push_back(
      {"step with window open: 5M / 5K lines",
       Format("%.2fx (%.1f us vs %.1f us)", stepBig / stepRef, stepBig * 1e6, stepRef * 1e6),
       "<= 1.5x", stepBig / stepRef <= 1.5});

  // 4. Finding an absent string at 5,000,000 lines, vs memmem over the same bytes.
  view->setCursorPosition({0, 0});
  const QString absent = QStringLiteral("лифт застрял");
  std::string needle;
  Utf8ToCp1251(absent.toStdString(), needle);
  const std::string_view bytes = big.sim.protocol().Bytes();
  bool allAbsent = true;
  const double findTime =
      MinOf(5, [&] { allAbsent &= view->FindNext(absent) == LogTextView::FindResult::kNotFound; });
  volatile const void* sink = nullptr;
  const double memmemTime =
      MinOf(5, [&] { sink = memmem(bytes.data(), bytes.size(), needle.data(), needle.size()); });
  (void)sink;
  rows.push_back({"find absent text, 5M lines", Format("%.0f ms", findTime * 1e3), "< 1000 ms",
                  allAbsent && findTime < 1.0});
  rows.push_back({"find absent text / memmem, same bytes",
                  Format("%.2fx (%.1f ms vs %.1f ms)", findTime / memmemTime, findTime * 1e3,
                         memmemTime * 1e3),
                  "<= 3x", findTime / memmemTime <= 3.0});

  // 5. The same protocol in English: the switch and its redraw, and finding absent text.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
  Settle();
  double switchTime = 0;  // the slowest of ten switches
  for (int i = 0; i < 5; ++i) {
    for (bool english : {true, false}) {
      auto t0 = Clock::now();
      view->setEnglish(english);
      view->viewport()->repaint();
      switchTime = std::max(switchTime, Seconds(t0, Clock::now()));
    }
  }
  rows.push_back({"switch language and redraw, 5M lines (slowest of 10)",
                  Format("%.2f ms", switchTime * 1e3), "<= 50 ms", switchTime <= 0.05});
  view->setEnglish(true);
  view->setCursorPosition({0, 0});
  const QString absentEnglish = QStringLiteral("the lift is stuck");
  bool allAbsentEnglish = true;
  const double findEnglish = MinOf(5, [&] {
    allAbsentEnglish &= view->FindNext(absentEnglish) == LogTextView::FindResult::kNotFound;
  });
  rows.push_back({"find absent text in English, 5M lines", Format("%.0f ms", findEnglish * 1e3),
                  "< 2000 ms", allAbsentEnglish && findEnglish < 2.0});

  std::printf("\n| %-52s | %-34s | %-9s | %-4s |\n", "figure", "measured", "target", "ok");
  std::printf("|%s|%s|%s|%s|\n", std::string(54, '-').c_str(), std::string(36, '-').c_str(),
              std::string(11, '-').c_str(), std::string(6, '-').c_str());
  bool all = true;
  for (const Row& r : rows) {
    std::printf("| %-52s | %-34s | %-9s | %-4s |\n", r.figure.c_str(), r.measured.c_str(),
                r.target.c_str(), r.ok ? "yes" : "NO");
    all &= r.ok;
  }
  return all ? 0 : 1;
}
