// Breakpoints: what checking them after every step costs a logged busy pass, how fast the
// previous hit is found in a long session, and `run until` against `step N`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "BenchTable.h"
#include "session/Breakpoints.h"
#include "session/Session.h"

namespace vantrel::bench {
namespace {

constexpr std::uint32_t kSteps = 1000000;

void Busy(session::Session& s) {
  s.Start();
  s.Do(session::Command::Seed(20261222));
  s.Do(session::Command::Live(true));
}

// Ten of every kind but text; `every` so large that none ever stops the pass.
const char* const kTen[] = {
    "A0=travelling-up every 4000000000",
    "enter A2=reopening every 4000000000",
    "arc A0 3->1 every 4000000000",
    "arc A1 10 every 4000000000",
    "A1.x2_1=1 every 4000000000",
    "x2_0=1 every 4000000000",
    "z3_2 every 4000000000",
    "A2.z1_1 every 4000000000",
    "state floor=4 every 4000000000",
    "enter A0=travelling-down every 4000000000",
};

double Pass(const std::vector<std::string>& breakpoints) {
  session::Session s;
  Busy(s);
  for (const auto& b : breakpoints) s.Do(session::Command::Break(b));
  const auto t0 = Clock::now();
  const auto stop = s.RunToHit(kSteps);
  const auto t1 = Clock::now();
  if (stop.breakpoint || stop.steps != kSteps) std::printf("the pass stopped early\n");
  return Seconds(t0, t1);
}

// A Pass of 20,000,000 steps, log off, must stop at the exact step. An independent scan reads
// the model after every step of the same run and counts where the condition holds; the
// breakpoint is `COND every N` with N those hits, so its only stop is the last of them, late in
// the run. Returns how far the stop lay from it (0 when exact), and the pass's time.
constexpr std::uint32_t kLong = 20000000;

struct LongStop {
  double off = 0;
  double seconds = 0;
  std::uint64_t hits = 0;
  std::uint32_t at = 0;
};

LongStop StopsExactly(const char* condition, bool (*holds)(const Simulator&)) {
  std::uint64_t count = 0;
  std::uint32_t last = 0;
  {
    session::Session scan;
    Busy(scan);
    scan.Do(session::Command::WriteLog(false));
    for (std::uint32_t i = 0; i < kLong; ++i) {
      scan.Do(session::Command::Step(1));
      if (holds(scan.model())) {
        ++count;
        last = scan.Current();
      }
    }
  }
  LongStop r;
  r.hits = count;
  r.at = last;
  r.seconds = 1e9;
  // Best of three, each stop checked.
  std::size_t held = 0;
  std::uint32_t at = 0;
  bool stopped = true;
  for (int round = 0; round < 3; ++round) {
    session::Session s;
    Busy(s);
    s.Do(session::Command::WriteLog(false));
    const std::uint32_t from = s.Current();
    s.Do(session::Command::Break(std::string(condition) + " every " + std::to_string(count)));
    const auto t0 = Clock::now();
    const auto stop = s.RunToHit(kLong);
    r.seconds = std::min(r.seconds, Seconds(t0, Clock::now()));
    const bool here = stop.breakpoint && stop.steps == s.Current() - from;
    stopped = stopped && here;
    r.off = std::max(r.off,
                     here && count > 0 ? std::abs(static_cast<double>(s.Current()) - last) : 1e9);
    at = s.Current();
    held = s.breakpoints().at(0).held.HeapBytes();
  }
  std::printf(
      "%s every %llu: stopped %s at step %u, the scan's last hit %u, %.3f s; its held steps take "
      "%.1f KiB\n",
      condition, static_cast<unsigned long long>(count), stopped ? "" : "(not by it)", at, last,
      r.seconds, static_cast<double>(held) / 1024);
  return r;
}

}  // namespace
}  // namespace vantrel::bench

int main() {
  using namespace vantrel;
  using namespace vantrel::bench;
  session::SetStateConditionParser([](std::string_view t,
                                      std::string*) -> std::optional<session::StateTest> {
    if (t != "floor=4") return std::nullopt;
    return session::StateTest([](const Simulator& sim) { return sim.shaft().floorCounter == 4; });
  });
  std::vector<std::string> ten(std::begin(kTen), std::end(kTen));
  std::vector<std::string> eleven = ten;
  eleven.push_back("text \"absent from every line\"");
  double none = 1e9, with10 = 1e9, with11 = 1e9;
  for (int round = 0; round < 3; ++round) {
    none = std::min(none, Pass({}));
    with10 = std::min(with10, Pass(ten));
    with11 = std::min(with11, Pass(eleven));
  }

  // A long logged session, then the previous hit from many places in it.
  session::Session s;
  Busy(s);
  auto t0 = Clock::now();
  s.Do(session::Command::Step(kSteps));
  const double run = Seconds(t0, Clock::now());
  double worstIndexed = 0, worstText = 0;
  for (const char* cond : {"arc A0 3->1", "enter A2=reopening", "A2=reopening", "A0=rest"}) {
    const auto c = session::ParseCondition(cond, nullptr);
    for (std::uint32_t before = s.Latest(); before > 2; before = before / 3) {
      const auto t0 = Clock::now();
      (void)s.PreviousHit(*c, before);
      worstIndexed = std::max(worstIndexed, Seconds(t0, Clock::now()));
    }
  }
  for (const char* cond : {"text \"absent from every line\"", "text /absent|nowhere/"}) {
    const auto c = session::ParseCondition(cond, nullptr);
    const auto t0 = Clock::now();
    (void)s.PreviousHit(*c, s.Latest());
    const double took = Seconds(t0, Clock::now());
    worstText = std::max(worstText, took);
    std::printf("previous hit of %s: %.1f ms\n", cond, took * 1e3);
  }

  // Breakpoints set at the session's second step count its later hits: one over the model's
  // state, by a replay of the steps; a text, the same way; an arc, from the index. Each is
  // removed again, and the moment goes back to the latest.
  double countState = 0, countText = 0, countArc = 0;
  for (auto [cond, took] : {std::pair{"state floor=4", &countState},
                            std::pair{"text \"absent from every line\"", &countText},
                            std::pair{"arc A0 3->1", &countArc}}) {
    s.Goto(2);
    const auto t = Clock::now();
    s.Do(session::Command::Break(cond));
    *took = Seconds(t, Clock::now());
    s.Do(session::Command::Unbreak(cond));
    s.Goto(s.Latest());
  }
  std::printf(
      "the session's run %.3f s; a breakpoint set at its second step counts its later hits in "
      "%.3f s (state), %.3f s (text), %.3f s (arc)\n",
      run, countState, countText, countArc);

  // run until a condition that never holds, against step N.
  double step = 1e9, until = 1e9;
  for (int round = 0; round < 3; ++round) {
    session::Session a;
    Busy(a);
    t0 = Clock::now();
    a.Do(session::Command::Step(kSteps));
    step = std::min(step, Seconds(t0, Clock::now()));
    session::Session b;
    Busy(b);
    t0 = Clock::now();
    b.Do(session::Command::RunUntil("A0.x5_0=1", kSteps));
    until = std::min(until, Seconds(t0, Clock::now()));
  }

  // Passes of 20,000,000 steps, log off: a state breakpoint from the index and one over the
  // model's state, each against a scan.
  const LongStop inState =
      StopsExactly("A2=reopening", [](const Simulator& sim) { return sim.A0().A2().state() == 4; });
  const LongStop overState = StopsExactly(
      "state floor=4", [](const Simulator& sim) { return sim.shaft().floorCounter == 4; });
  double plain = 1e9;
  for (int round = 0; round < 3; ++round) {
    session::Session a;
    Busy(a);
    a.Do(session::Command::WriteLog(false));
    const auto t0 = Clock::now();
    a.RunToHit(kLong);
    plain = std::min(plain, Seconds(t0, Clock::now()));
  }
  std::printf("20,000,000 log-off steps: %.3f s with none, %.3f s and %.3f s with one\n", plain,
              inState.seconds, overState.seconds);

  const std::vector<Row> rows = {
      {"a Pass of 20,000,000 log-off busy steps, `A2=reopening every N` (N: its hits by a scan): "
       "steps from the scan's last hit to the stop",
       inState.off, " steps", 0},
      {"the same with `state floor=4 every N`", overState.off, " steps", 0},
      {"the two passes' time vs the same pass with no breakpoint",
       std::max(inState.seconds, overState.seconds) / plain, "x", 1.5},
      {"a logged busy pass of 1,000,000 steps, 10 breakpoints of every kind but text vs none",
       with10 / none, "x", 1.10},
      {"the same with a text breakpoint in addition vs none", with11 / none, "x", 1.5},
      {"previous hit of a state or arc breakpoint, 1,000,000-step logged busy session (worst)",
       worstIndexed * 1e3, " ms", 50},
      {"previous hit of a text breakpoint, the same session, absent text (worst)", worstText * 1e3,
       " ms", 500},
      {"run until (never holding), 1,000,000 steps, vs step 1000000", until / step, "x", 1.10},
      {"a breakpoint over the state set at step 2 of the 1,000,000-step session: counting its "
       "later hits (a replay) vs the session's run",
       countState / run, "x", 1.5},
      {"the same for an arc breakpoint, from the index", countArc * 1e3, " ms", 50},
  };
  std::printf("none %.3f s, 10 %.3f s, 11 %.3f s; step %.3f s, until %.3f s\n", none, with10,
              with11, step, until);
  Print(rows);
  bool ok = true;
  for (const Row& r : rows) ok = ok && r.ok();
  return ok ? 0 : 1;
}
