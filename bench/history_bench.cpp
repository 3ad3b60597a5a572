// Moving in time through a long logged busy session: how long a goto takes, anywhere and near
// the end, how long Back takes, and how much memory the history holds beyond the protocol.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchTable.h"
#include "model/Random.h"
#include "model/Simulator.h"
#include "protocol/Store.h"
#include "session/History.h"
#include "session/Session.h"

namespace vantrel::bench {
namespace {

using session::Command;
constexpr std::uint32_t kSeed = 20261222;
constexpr std::uint32_t kInterval = session::CheckpointSpacing::kInterval;
// Back one step this many times in a row from the latest step.
constexpr int kBacks = 3 * static_cast<int>(kInterval);

// The busy lift of the core table (Live on, the same seed), made through a session, which
// records it in its history.
struct BusySession {
  session::Session session;
  // With a store, the protocol lives where the program keeps it (VANTREL_STORE_DIR, ...).
  explicit BusySession(std::uint32_t steps, const StoreSettings* store = nullptr) {
    if (store) {
      std::string why;
      if (!session.UseProtocolStore(*store, &why)) {
        std::fprintf(stderr, "history_bench: the protocol store cannot be used: %s\n", why.c_str());
        std::exit(1);
      }
    }
    session.Start();
    session.Do(Command::Seed(kSeed));
    session.Do(Command::Live(true));
    if (session.Do(Command::Step(steps)).steps != steps) {
      std::fprintf(stderr, "history_bench: the protocol's store filled before step %u\n", steps);
      std::exit(1);
    }
  }
};

// The same lift as the model alone, with no history: what the memory is measured against.
struct BareModel {
  ScriptedRandom random;
  Simulator sim{random};
  explicit BareModel(std::uint32_t steps) {
    sim.Start();
    random.Seed(kSeed);
    sim.OnLive(true);
    for (std::uint32_t i = 0; i < steps; ++i) sim.OnStep();
  }
};

// Peak resident memory of a child that builds the session (or the bare model), its protocol's
// size, and what the history holds by its own account.
void PeakMemory(bool withHistory, std::uint32_t steps, double* peak, double* protocol,
                double* account) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    double out[2] = {};
    if (withHistory) {
      BusySession s(steps);
      out[0] = static_cast<double>(s.session.model().protocol().Size());
      out[1] = static_cast<double>(s.session.history().HeapBytes());
    } else {
      BareModel m(steps);
      out[0] = static_cast<double>(m.sim.protocol().Size());
    }
    if (write(fds[1], out, sizeof out) != static_cast<ssize_t>(sizeof out)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double in[2] = {};
  if (read(fds[0], in, sizeof in) != static_cast<ssize_t>(sizeof in)) std::abort();
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  *peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
  *protocol = in[0];
  *account = in[1];
}

struct Moves {
  double anywhere = 0, near = 0, back = 0;
  std::size_t anywhereCount = 0;
};

// The worst times of gotos anywhere, of gotos within the last 10,000 steps, and of Back.
Moves MeasureMoves(session::Session& h) {
  const std::uint32_t latest = h.Latest();
  std::mt19937 gen(1);

  auto draw = [&gen](std::uint32_t n) { return static_cast<std::uint32_t>(gen() % n); };
  // Anywhere: random steps, and the worst places: just before a checkpoint, where the replay
  // is longest (checkpoints stand at steps 1, 1 + gap, ...).
  const std::uint32_t interval = h.history().CheckpointGap();
  std::vector<std::uint32_t> anywhere;
  for (int i = 0; i < 40; ++i) anywhere.push_back(1 + draw(latest));
  for (std::uint32_t j = 0; j < 8; ++j) {
    const std::uint32_t k = 1 + (j * (latest / 8) / interval) * interval + interval - 1;
    if (k < latest) anywhere.push_back(k);
  }
  anywhere.push_back(1);
  anywhere.push_back(latest);
  double worstAnywhere = 0;
  for (std::uint32_t k : anywhere) {
    auto a = Clock::now();
    if (!h.Goto(k)) std::abort();
    worstAnywhere = std::max(worstAnywhere, Seconds(a, Clock::now()));
  }

  // Near the end: from the latest step to one of the last 10,000, and between them.
  double worstNear = 0;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t k = latest - draw(std::min<std::uint32_t>(10000, latest));
    if (i % 2 == 0 && !h.Goto(latest)) std::abort();
    auto a = Clock::now();
    if (!h.Goto(k)) std::abort();
    worstNear = std::max(worstNear, Seconds(a, Clock::now()));
  }

  // Back: from a checkpoint to the step before it, where the replay is longest, at several
  // places; then one step at a time from the latest step.
  double worstBack = 0;
  auto back = [&] {
    auto a = Clock::now();
    if (!h.Goto(h.Current() - 1)) std::abort();
    worstBack = std::max(worstBack, Seconds(a, Clock::now()));
  };
  for (std::uint32_t j = 1; j <= 8; ++j) {
    const std::uint32_t k = 1 + (j * (latest / 9) / interval) * interval;
    if (k <= 1 || k > latest || !h.Goto(k)) continue;
    back();
  }
  if (!h.Goto(latest)) std::abort();
  for (int i = 0; i < kBacks && h.CanGoBack(); ++i) back();

  return {worstAnywhere, worstNear, worstBack, anywhere.size()};
}

}  // namespace
}  // namespace vantrel::bench

// `history_bench --long [STEPS]`: the moves alone, in a session of 100,000,000 logged busy steps
// (or STEPS) whose protocol lives in the file store.
int Long(std::uint32_t steps) {
  using namespace vantrel;
  using namespace vantrel::bench;
  std::string problem;
  const StoreSettings store = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::fprintf(stderr, "history_bench: %s\n", problem.c_str());
  auto t0 = Clock::now();
  BusySession f(steps, &store);
  auto t1 = Clock::now();
  if (f.session.Latest() != steps + 1) {
    std::fprintf(stderr, "history_bench: the session stopped at step %u: %s\n", f.session.Latest(),
                 f.session.model().protocol().FullMessage().c_str());
    return 1;
  }
  const Moves moves = MeasureMoves(f.session);
  std::printf(
      "%u logged busy steps in %.0f s (%zu checkpoints, one every %u steps), %.1f GiB of "
      "protocol in the file store\n\n",
      steps, Seconds(t0, t1), f.session.history().CheckpointCount(),
      f.session.history().CheckpointGap(),
      static_cast<double>(f.session.model().protocol().Size()) / (1u << 30));
  const std::vector<Row> rows = {
      {"goto to any step (worst of " + std::to_string(moves.anywhereCount) + ")",
       moves.anywhere * 1e3, " ms", 100},
      {"goto within the last 10,000 steps (worst of 40)", moves.near * 1e3, " ms", 100},
      {"Back one step (worst of " + std::to_string(kBacks + 8) + ")", moves.back * 1e3, " ms", 50},
  };
  Print(rows);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}

int main(int argc, char** argv) {
  using namespace vantrel;
  using namespace vantrel::bench;
  if (argc > 1 && std::string(argv[1]) == "--long")
    return Long(argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10))
                         : 100000000u);
  std::uint32_t steps = 1000000;
  if (argc > 1) steps = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const double mib = 1024.0 * 1024.0;

  // Memory first, in children of a process that holds nothing large yet.
  double peakWith = 0, peakWithout = 0, protocol = 0, account = 0, unused = 0;
  PeakMemory(true, steps, &peakWith, &protocol, &account);
  PeakMemory(false, steps, &peakWithout, &unused, &unused);
  const double perMillion = 1e6 / steps;

  auto t0 = Clock::now();
  std::optional<BusySession> s(std::in_place, steps);
  auto t1 = Clock::now();
  const Moves inMemory = MeasureMoves(s->session);
  const std::size_t checkpoints = s->session.history().CheckpointCount();
  const std::uint32_t gap = s->session.history().CheckpointGap();
  s.reset();
  std::string problem;
  const StoreSettings store = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::fprintf(stderr, "history_bench: %s\n", problem.c_str());
  BusySession f(steps, &store);
  const Moves inFile = MeasureMoves(f.session);
  const double worstAnywhere = inMemory.anywhere, worstNear = inMemory.near,
               worstBack = inMemory.back;
  const std::size_t anywhereCount = inMemory.anywhereCount;

  std::printf(
      "%u logged busy steps in %.2f s through the history (%zu checkpoints, one every %u steps), "
      "%.0f MiB of protocol\n\n",
      steps, Seconds(t0, t1), checkpoints, gap, protocol / mib);
  std::vector<Row> rows = {
      {"goto to any step (worst of " + std::to_string(anywhereCount) + ")", worstAnywhere * 1e3,
       " ms", 500},
      {"goto within the last 10,000 steps (worst of 40)", worstNear * 1e3, " ms", 50},
      {"Back one step (worst of " + std::to_string(kBacks + 8) + ")", worstBack * 1e3, " ms", 50},
      {"the same in the file store: goto to any step", inFile.anywhere * 1e3, " ms", 500},
      {"the same in the file store: goto within the last 10,000 steps", inFile.near * 1e3, " ms",
       50},
      {"the same in the file store: Back one step", inFile.back * 1e3, " ms", 50},
      {"peak memory with the history minus without, per million steps",
       (peakWith - peakWithout) / mib * perMillion, " MiB", 16},
      {"memory the history holds (its own account), per million steps", account / mib * perMillion,
       " MiB", 16},
  };
  Print(rows);
  std::printf("\n(peak memory %.1f MiB with the history, %.1f MiB without)\n", peakWith / mib,
              peakWithout / mib);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
