// Comparing two long runs: two busy scenarios of 1,000,000 logged steps that differ only after
// step 900,000, run side by side and compared as they grow, against running the two alone one
// after the other, each from the start of its session to its end:
// - as vantrel-run --compare does it, each text dropped as it is compared, against the two run
//   as vantrel-run runs them, the protocol streamed out (to /dev/null) as it is made;
// - with both texts kept in the protocol's store, as a window keeps them, against the two run
//   keeping theirs there.
// Best of five of each, taken in turns.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/BenchTable.h"
#include "protocol/Store.h"
#include "session/Compare.h"
#include "session/ProtocolStream.h"
#include "session/ScenarioRunner.h"

namespace vantrel::bench {
namespace {

using Texts = session::RunComparison::Texts;

StoreSettings Store() {
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::fprintf(stderr, "compare_bench: %s\n", problem.c_str());
  return settings;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "compare_bench: %s\n", why.c_str());
  std::exit(1);
}

// One scenario run alone: its protocol streamed out to /dev/null, or kept in the store.
void RunAlone(const std::string& text, const StoreSettings& store, bool streamed) {
  session::ScenarioRunner runner({}, false);
  std::ostringstream err;
  if (streamed) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
      session::ProtocolStream stream(null, false);
      runner.StreamTo(&stream);
      runner.session().Start();
      if (runner.RunText(text, err) != 0) Fail("the run failed: " + err.str());
      stream.Take(runner.session(), true);
      if (stream.Finish()) Fail("the protocol could not be written");
    }
    ::close(null);
    return;
  }
  std::string why;
  if (!runner.session().UseProtocolStore(store, &why) && !why.empty()) Fail(why);
  runner.session().Start();
  if (runner.RunText(text, err) != 0) Fail("the run failed: " + err.str());
}

struct Compared {
  double first = 0;  // until the first difference was known
  double whole = 0;  // until the comparison was finished and the sessions ended
  session::Comparison result;
};

Compared RunCompared(const std::string& a, const std::string& b, const StoreSettings& store,
                     Texts texts) {
  Compared out;
  const auto start = Clock::now();
  {
    session::RunComparison comparison(a, b, {}, texts);
    if ((texts == Texts::kKept) == comparison.DropsTexts()) Fail("the texts are not as asked");
    std::string why;
    if (!comparison.UseProtocolStore(store, &why) && !why.empty()) Fail(why);
    for (bool done = false; !done;) {
      done = comparison.Advance(8192);
      if (out.first == 0 && comparison.KnownDifference()) out.first = Seconds(start, Clock::now());
    }
    out.result = comparison.Finish();
  }
  out.whole = Seconds(start, Clock::now());
  return out;
}

struct Figures {
  double alone = 1e300, first = 1e300, whole = 1e300;
  session::Comparison result;
};

Figures Measure(const std::string& a, const std::string& b, const StoreSettings& store,
                Texts texts) {
  Figures f;
  const bool streamed = texts != Texts::kKept;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    RunAlone(a, store, streamed);
    RunAlone(b, store, streamed);
    f.alone = std::min(f.alone, Seconds(t0, Clock::now()));
    Compared c = RunCompared(a, b, store, texts);
    f.first = std::min(f.first, c.first);
    f.whole = std::min(f.whole, c.whole);
    f.result = std::move(c.result);
  }
  return f;
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using namespace vantrel;
  using namespace vantrel::bench;
  std::uint32_t steps = 1000000;
  if (argc > 1) steps = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::uint32_t at = steps / 10 * 9;
  const std::string seed = "seed 20261222\nlive on\n";
  const std::string a = seed + "step " + std::to_string(steps) + "\n";
  // The same run, but for one more passenger entering at step at + 1.
  const std::string b = seed + "step " + std::to_string(at) + "\nhuman Extra 0 4 100\nstep " +
                        std::to_string(steps - at) + "\n";
  const StoreSettings store = Store();

  const Figures dropped = Measure(a, b, store, Texts::kDroppedWherePossible);
  const Figures kept = Measure(a, b, store, Texts::kKept);
  for (const Figures* f : {&dropped, &kept}) {
    const session::ProtocolDifference& d = f->result.protocol;
    if (d.equal || d.firstStep != at + 1) Fail("the first difference is not at its step");
  }
  if (dropped.result.protocol.steps != kept.result.protocol.steps ||
      dropped.result.stateB != kept.result.stateB)
    Fail("the comparisons with texts dropped and kept differ");
  const session::ProtocolDifference& d = kept.result.protocol;
  std::printf(
      "two runs of %u logged busy steps, %.0f MiB of protocol together; first difference at step "
      "%u (line %llu), %llu differing steps in %zu ranges\n"
      "texts dropped: alone %.2f s, first difference %.2f s, finished %.2f s\n"
      "texts kept:    alone %.2f s, first difference %.2f s, finished %.2f s\n\n",
      steps, static_cast<double>(kept.result.a.bytes + kept.result.b.bytes) / (1024.0 * 1024.0),
      d.firstStep, static_cast<unsigned long long>(d.a.number),
      static_cast<unsigned long long>(d.StepCount()), d.steps.size(), dropped.alone, dropped.first,
      dropped.whole, kept.alone, kept.first, kept.whole);
  const std::vector<Row> rows = {
      {"vantrel-run --compare's first difference (texts dropped) vs the two runs streaming their "
       "protocols alone",
       dropped.first / dropped.alone, "x", 1.2},
      {"the same, the whole comparison (ranges, states at that step, stats)",
       dropped.whole / dropped.alone, "x", 1.2},
      {"the first difference with both texts kept in the store (as a window) vs the two runs "
       "keeping theirs",
       kept.first / kept.alone, "x", 1.2},
      {"the same, the whole comparison", kept.whole / kept.alone, "x", 1.2},
  };
  Print(rows);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
