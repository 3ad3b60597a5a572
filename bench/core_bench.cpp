// ns per step and protocol bytes per step of the automata ride and of the busy step, with
// logging on and off.
#include <benchmark/benchmark.h>

#include "BusyModel.h"

namespace vantrel::bench {
namespace {

template <class Workload>
void RunSteps(benchmark::State& state) {
  const bool logging = state.range(0) != 0;
  Workload w(logging);
  std::size_t bytes = 0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    const std::size_t before = w.sim.protocol().Size();
    w.Step();
    bytes += w.sim.protocol().Size() - before;
    ++steps;
    // Keep the protocol from growing without bound over long benchmark runs.
    if (w.sim.protocol().Size() > (std::size_t{256} << 20)) {
      state.PauseTiming();
      w.sim.ClearProtocol();
      state.ResumeTiming();
    }
  }
  state.counters["bytes/step"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(steps));
  state.SetLabel(logging ? "logging on" : "logging off");
}

void BM_AutomataRide(benchmark::State& state) { RunSteps<RideModel>(state); }
void BM_BusyStep(benchmark::State& state) { RunSteps<BusyModel>(state); }

BENCHMARK(BM_AutomataRide)->Arg(1)->Arg(0);
BENCHMARK(BM_BusyStep)->Arg(1)->Arg(0);

}  // namespace
}  // namespace vantrel::bench

BENCHMARK_MAIN();
