// Comparing two long runs: two busy scenarios of 1,000,000 logged steps that differ only after
// step 900,000, run side by side and compared as they grow, against running the two alone one
// after the other, as vantrel-run runs them (the protocol in its file store), each from the
// start of its sessions to their end. Best of five of each, taken in turns.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench/BenchTable.h"
#include "protocol/Store.h"
#include "session/Compare.h"
#include "session/ScenarioRunner.h"

namespace vantrel::bench {
namespace {

StoreSettings Store() {
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::fprintf(stderr, "compare_bench: %s\n", problem.c_str());
  return settings;
}

// One scenario run alone; returns its protocol's length.
std::size_t RunAlone(const std::string& text, const StoreSettings& store) {
  session::ScenarioRunner runner({}, false);
  std::string why;
  if (!runner.session().UseProtocolStore(store, &why) && !why.empty())
    std::fprintf(stderr, "compare_bench: %s\n", why.c_str());
  runner.session().Start();
  std::ostringstream err;
  if (runner.RunText(text, err) != 0) {
    std::fprintf(stderr, "compare_bench: the run failed: %s\n", err.str().c_str());
    std::exit(1);
  }
  return runner.simulator().protocol().Size();
}

struct Compared {
  double first = 0;  // until the first difference was known
  double whole = 0;  // until the comparison was finished
  session::Comparison result;
};

// The sessions are ended within the time, as the runs alone end theirs.
Compared RunCompared(const std::string& a, const std::string& b, const StoreSettings& store) {
  Compared out;
  const auto start = Clock::now();
  {
    session::RunComparison comparison(a, b);
    std::string why;
    if (!comparison.UseProtocolStore(store, &why) && !why.empty())
      std::fprintf(stderr, "compare_bench: %s\n", why.c_str());
    for (bool done = false; !done;) {
      done = comparison.Advance(8192);
      if (out.first == 0 && comparison.KnownDifference()) out.first = Seconds(start, Clock::now());
    }
    out.result = comparison.Finish();
  }
  out.whole = Seconds(start, Clock::now());
  return out;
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

  double alone = 1e300, first = 1e300, whole = 1e300;
  std::size_t bytes = 0;
  session::Comparison result;
  for (int round = 0; round < 5; ++round) {
    const auto t0 = Clock::now();
    bytes = RunAlone(a, store);
    bytes += RunAlone(b, store);
    alone = std::min(alone, Seconds(t0, Clock::now()));
    const double aloneNow = Seconds(t0, Clock::now());
    Compared c = RunCompared(a, b, store);
    if (std::getenv("COMPARE_BENCH_ROUNDS"))
      std::fprintf(stderr, "round %d: alone %.3f s, first %.3f s, whole %.3f s\n", round, aloneNow,
                   c.first, c.whole);
    first = std::min(first, c.first);
    whole = std::min(whole, c.whole);
    result = std::move(c.result);
  }
  if (result.protocol.equal || result.protocol.firstStep != at + 1) {
    std::fprintf(stderr, "compare_bench: the first difference is not at step %u\n", at + 1);
    return 1;
  }
  std::printf(
      "two runs of %u logged busy steps, %.0f MiB of protocol together: alone one after the other "
      "%.2f s; side by side, the first difference (step %u, line %llu) known after %.2f s and the "
      "comparison finished (%llu differing steps in %zu ranges) after %.2f s\n\n",
      steps, static_cast<double>(bytes) / (1024.0 * 1024.0), alone, result.protocol.firstStep,
      static_cast<unsigned long long>(result.protocol.a.number), first,
      static_cast<unsigned long long>(result.protocol.StepCount()), result.protocol.steps.size(),
      whole);
  Print({
      {"the first difference of two busy runs differing after step 900,000, vs running the two "
       "alone",
       first / alone, "x", 1.2},
      {"the whole comparison (ranges, states at that step, stats), vs running the two alone",
       whole / alone, "x", 1.2},
  });
  return first / alone <= 1.2 && whole / alone <= 1.2 ? 0 : 1;
}
