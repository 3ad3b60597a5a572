// The core's performance table. Each figure is a ratio of two things measured side by side in
// this one run, since absolute times on shared machines drift.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppendFloor.h"
#include "BusyModel.h"
#include "bench/BenchTable.h"
#include "protocol/Store.h"

namespace vantrel::bench {
namespace {

// Seconds for `steps` busy steps; records where each step's protocol lines end.
double TimeBusy(bool logging, std::uint32_t steps, std::vector<std::size_t>* ends,
                std::size_t* bytes) {
  BusyModel m(logging);
  if (ends) ends->reserve(steps);
  auto t0 = Clock::now();
  for (std::uint32_t i = 0; i < steps; ++i) {
    m.Step();
    if (ends) ends->push_back(m.sim.protocol().Size());
  }
  auto t1 = Clock::now();
  if (bytes) *bytes = m.sim.protocol().Size();
  return Seconds(t0, t1);
}

// Peak resident memory of a child that makes `steps` logged busy steps, as the kernel
// accounts it for the finished process (the figure /usr/bin/time -v reports).
void PeakMemory(std::uint32_t steps, double* peakBytes, double* protocolBytes) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    BusyModel m(true);
    for (std::uint32_t i = 0; i < steps; ++i) m.Step();
    std::size_t size = m.sim.protocol().Size();
    if (write(fds[1], &size, sizeof size) != static_cast<ssize_t>(sizeof size)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::size_t size = 0;
  if (read(fds[0], &size, sizeof size) != static_cast<ssize_t>(sizeof size)) std::abort();
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  *peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  *protocolBytes = static_cast<double>(size);
}

// Resident memory growth of a child between step `from` and step `to` of a busy run with
// logging off: long unlogged runs must keep memory flat.
double MemoryGrowth(std::uint32_t from, std::uint32_t to) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    auto resident = [] {
      long pages = 0, rss = 0;
      FILE* f = std::fopen("/proc/self/statm", "r");
      if (!f || std::fscanf(f, "%ld %ld", &pages, &rss) != 2) _exit(1);
      std::fclose(f);
      return static_cast<double>(rss) * static_cast<double>(sysconf(_SC_PAGESIZE));
    };
    BusyModel m(false);
    for (std::uint32_t i = 0; i < from; ++i) m.Step();
    const double before = resident();
    for (std::uint32_t i = from; i < to; ++i) m.Step();
    const double growth = resident() - before;
    if (write(fds[1], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double growth = 0;
  if (read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) std::abort();
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return growth;
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using namespace vantrel::bench;
  std::uint32_t steps = 1000000;
  if (argc > 1) steps = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  constexpr int kRounds = 3;  // the best of three, for each side

  double on = 1e9, off = 1e9, floor = 1e9;
  std::size_t bytes = 0;
  std::vector<std::size_t> ends;
  for (int r = 0; r < kRounds; ++r) {
    ends.clear();
    on = std::min(on, TimeBusy(true, steps, &ends, &bytes));
    floor = std::min(floor, TimeFloor(ends));
    off = std::min(off, TimeBusy(false, steps, nullptr, nullptr));
  }
  // The logged busy step in the memory store, as vantrel-run sets it up, against memcpy into
  // memory already faulted in: a protocol that stays in the caches, and one of 200 MB.
  vantrel::StoreSettings inMemory;
  inMemory.inMemory = true;
  auto useMemory = [&](BusyModel& m) { m.sim.UseProtocolStore(inMemory, nullptr); };
  const FloorFigures small = StepsAgainstFaultedFloor(5000, 101, useMemory);
  const FloorFigures large = StepsAgainstFaultedFloor(5000000, 5, useMemory);
  double peak = 0, protocol = 0;
  PeakMemory(steps, &peak, &protocol);
  const double growth = MemoryGrowth(steps, steps * 10);
  const double mib = 1024.0 * 1024.0;

  std::printf(
      "%u busy steps (Live on, fixed seed): %.0f ns/step logged, %.0f ns/step unlogged, "
      "%.0f protocol bytes/step, %ld cores\n\n",
      steps, on / steps * 1e9, off / steps * 1e9, static_cast<double>(bytes) / steps,
      sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<Row> rows = {
      {"busy OnStep, logging on, vs memcpy of the same bytes (x the floor)", on / floor, "x", 3.0},
      {"logged busy step, memory store, 5,000 lines, vs memcpy into memory already faulted in "
       "(median of 101)",
       small.step / small.floor, "x", 2.5},
      {"the same, 5,000,000 lines (median of 5)", large.step / large.floor, "x", 2.5},
      {"the same steps, logging off vs on", off / on, "x", 0.15},
      {"peak memory vs 1.5 x protocol bytes + 64 MiB", peak / (1.5 * protocol + 64 * mib), "x",
       1.0},
      {"memory growth from step " + std::to_string(steps) + " to " + std::to_string(steps * 10) +
           ", Live on, logging off",
       growth / mib, " MiB", 1.0},
  };
  Print(rows);
  std::printf("\n(peak memory %.1f MiB for a protocol of %.1f MiB)\n", peak / mib, protocol / mib);
  for (const FloorFigures* f : {&small, &large})
    std::printf(
        "(memory store, %u steps, %zu bytes: %.1f ns/step logged, %.1f ns/step the faulted-in "
        "floor; the same steps unlogged %.1f ns/step, %.2fx the floor)\n",
        f->steps, f->bytes, f->step / f->steps * 1e9, f->floor / f->steps * 1e9,
        f->unlogged / f->steps * 1e9, f->unlogged / f->floor);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
