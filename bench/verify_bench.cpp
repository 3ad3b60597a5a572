// The verifier's figures: whole searches of the buttons world (every timeout 3, and the
// defaults) and of the humans world with one passenger, how fast they store states, how much
// faster every core is than one, and the memory a stored state costs, set and parents
// included. Each search runs in a child of its own, so its peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/Random.h"
#include "model/Simulator.h"
#include "session/Verify.h"

namespace vantrel::bench {
namespace {

// Crosses the pipe from child to parent as raw bytes, so its fields must stay plain values with no
// pointers. The child fills in all but peak, which the parent can know only once the child has
// ended. complete is 1 or 0; before and peak are in bytes.
struct Outcome {
  double states = 0, transitions = 0, seconds = 0, complete = 0, before = 0, peak = 0;
};

// Takes the second number of statm, which counts pages, times the page size: 1,000 pages of 4,096
// bytes give 4,096,000. A failed open or parse gives 0.
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// One whole search from a fresh model, in a child; its peak resident memory from wait4.
Outcome Search(const session::VerifyOptions& options) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ScriptedRandom random;
    Simulator sim(random);
    sim.Start();
    Outcome o;
    // Read once the model has started but before the verifier exists, so that peak less before
    // leaves out what the process and the model already held.
    o.before = ResidentBytes();
    session::Verifier verifier(options);
    const session::VerifyResult r = verifier.Run(sim, "");
    o.states = static_cast<double>(r.states);
    o.transitions = static_cast<double>(r.transitions);
    o.seconds = r.seconds;
    o.complete = r.complete ? 1 : 0;
    if (write(fds[1], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) _exit(1);
    // _exit skips the destructors, the exit handlers and the flushing of stdio buffers inherited
    // from the parent.
    _exit(0);
  }
  // The parent must drop its own write end before reading: if the child dies without writing, read
  // then sees end of file and the bench aborts instead of waiting forever.
  close(fds[1]);
  Outcome o;
  if (read(fds[0], &o, sizeof o) != static_cast<ssize_t>(sizeof o)) std::abort();
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give the largest of all
  // children waited for so far. Linux counts ru_maxrss in KiB, hence the 1024.
  wait4(child, &status, 0, &usage);
  o.peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  return o;
}

// A timeouts of 0 leaves the timeout fields at the defaults of VerifyOptions; any other value is
// applied with kAll.
session::VerifyOptions Options(session::World world, std::int32_t timeouts, unsigned threads) {
  session::VerifyOptions o;
  o.world = world;
  if (timeouts) {
    o.timeouts = session::VerifyOptions::Timeouts::kAll;
    o.timeoutValue = timeouts;
  }
  o.threads = threads;
  return o;
}

struct Row {
  std::string figure;
  double value;
  bool atMost;  // the target is a ceiling, else a floor
  double target;
  std::string measured;
  std::string unit;  // of the target
  // The target itself passes either way: a value of 1 meets a floor of 1.0.
  bool ok() const { return atMost ? value <= target : value >= target; }
};

}  // namespace
}  // namespace vantrel::bench

int main() {
  using namespace vantrel;
  using namespace vantrel::bench;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  char buf[200];
  auto text = [&buf](const char* format, auto... values) {
    std::snprintf(buf, sizeof buf, format, values...);
    return std::string(buf);
  };

  const Outcome quick = Search(Options(session::World::kButtons, 3, cores));
  // The default timeouts' search on every core and on one, three times each in turns: a
  // single thread's speed on a shared machine drifts by half from one minute to the next, so
  // the figures are the medians.
  std::vector<Outcome> fulls, ones;
  for (int i = 0; i < 3; ++i) {
    fulls.push_back(Search(Options(session::World::kButtons, 0, cores)));
    ones.push_back(Search(Options(session::World::kButtons, 0, 1)));
  }
  auto median = [](std::vector<Outcome> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Outcome& a, const Outcome& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
  };
  const Outcome full = median(fulls);
  const Outcome fullOne = median(ones);
  const Outcome humans = Search(Options(session::World::kHumans, 3, cores));

  const double rate = full.states / full.seconds;
  const double speedup = fullOne.seconds / full.seconds;
  const double perState = (full.peak - full.before) / full.states;
  const std::vector<Row> rows = {
      {"buttons world, every timeout 3: a complete search", quick.seconds, true, 1.0,
       text("%.3f s, %.0f states, %s", quick.seconds, quick.states,
            quick.complete ? "complete" : "INCOMPLETE"),
       " s"},
      {"buttons world, default timeouts: a complete search", full.seconds, true, 300.0,
       text("%.2f s, %.0f states, %s", full.seconds, full.states,
            full.complete ? "complete" : "INCOMPLETE"),
       " s"},
      {"the same search: peak memory (GB)", full.peak / 1e9, true, 8.0,
       text("%.2f GB", full.peak / 1e9), " GB"},
      {"the same search: distinct states stored per second", rate / 1e6, false, 3,
       text("%.2f million", rate / 1e6), " million"},
      {"the same search on " + std::to_string(cores) + " threads against 1", speedup, false, 10.0,
       text("%.1fx (medians of 3 in turns: %.2f s against %.2f s; runs %.2f, %.2f, %.2f against "
            "%.2f, %.2f, %.2f)",
            speedup, full.seconds, fullOne.seconds, fulls[0].seconds, fulls[1].seconds,
            fulls[2].seconds, ones[0].seconds, ones[1].seconds, ones[2].seconds),
       "x"},
      {"the same search: memory a stored state costs, set and parents included", perState, true,
       40.0, text("%.1f bytes (peak less the memory before it)", perState), " bytes"},
      {"humans world, one passenger, every timeout 3: a complete search", humans.complete, false,
       1.0,
       text("%s, %.0f states, %.1f s, %.2f GB", humans.complete ? "complete" : "INCOMPLETE",
            humans.states, humans.seconds, humans.peak / 1e9),
       ""},
  };
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  bool ok = quick.complete && full.complete;
  for (const Row& r : rows) {
    const std::string target =
        r.figure.rfind("humans", 0) == 0
            ? "complete"
            : text("%s %g%s", r.atMost ? "at most" : "at least", r.target, r.unit.c_str());
    std::printf("| %s | %s | %s | %s |\n", r.figure.c_str(), r.measured.c_str(), target.c_str(),
                r.ok() ? "ok" : "MISSED");
    ok = ok && r.ok();
  }
  return ok ? 0 : 1;
}
