// The protocol store's table: the file store against the in-memory store side by side, the
// runner's memory on a long logged run, and saving a large protocol against cp.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "AppendFloor.h"
#include "BusyModel.h"
#include "bench/BenchTable.h"
#include "model/SaveFile.h"
#include "protocol/Store.h"

namespace vantrel::bench {
namespace {

StoreSettings FileSettings() {
  std::string problem;
  StoreSettings s = StoreSettingsFromEnvironment(&problem);
  if (s.inMemory) {
    std::fprintf(stderr, "store_bench: VANTREL_STORE_DIR must name a folder\n");
    std::exit(2);
  }
  return s;
}

// Seconds for `steps` logged busy steps, the protocol's store set up as `store` says.
double TimeBusy(const StoreSettings* store, std::uint32_t steps, std::vector<std::size_t>* ends) {
  BusyModel m(true);
  std::string why;
  if (!m.sim.UseProtocolStore(*store, &why) && !store->inMemory) {
    std::fprintf(stderr, "store_bench: %s\n", why.c_str());
    std::exit(2);
  }
  if (ends) ends->reserve(steps);
  auto t0 = Clock::now();
  for (std::uint32_t i = 0; i < steps; ++i) {
    m.Step();
    if (ends) ends->push_back(m.sim.protocol().Size());
  }
  auto t1 = Clock::now();
  if (m.sim.protocol().Full()) std::abort();
  return Seconds(t0, t1);
}

// A 64-bit hash of a byte stream, fed in pieces (equal streams give equal hashes).
struct StreamHash {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  std::uint64_t carry = 0;
  int carried = 0;
  std::uint64_t bytes = 0;
  void Mix(std::uint64_t w) {
    h ^= w;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  void Feed(const char* p, std::size_t n) {
    bytes += n;
    while (n > 0 && carried != 0) {
      carry |= static_cast<std::uint64_t>(static_cast<unsigned char>(*p++)) << (8 * carried);
      --n;
      if (++carried == 8) {
        Mix(carry);
        carry = 0;
        carried = 0;
      }
    }
    for (; n >= 8; p += 8, n -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      Mix(w);
    }
    for (; n > 0; --n) {
      carry |= static_cast<std::uint64_t>(static_cast<unsigned char>(*p++)) << (8 * carried);
      ++carried;
    }
  }
  std::uint64_t Done() {
    if (carried) Mix(carry);
    Mix(bytes);
    return h;
  }
};

long StatusKiB(pid_t pid, const char* key) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  const std::size_t keyLen = std::strlen(key);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':') {
      kib = std::strtol(line + keyLen + 1, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kib;
}

// A memory cgroup of its own for one child, where the machine lets us make one (v2, or the
// memory controller of v1), below this process's own group.
struct MemoryGroup {
  std::string dir;
  std::string procs;
  std::string why;  // why there is none
  bool v2 = false;
  explicit MemoryGroup(std::uint64_t limit) {
    std::ifstream self("/proc/self/cgroup");
    std::string line, v1Path, v2Path;
    bool haveV1 = false;
    while (std::getline(self, line)) {
      const auto a = line.find(':'), b = line.find(':', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      const std::string controllers = line.substr(a + 1, b - a - 1);
      const std::string path = line.substr(b + 1);
      if (controllers == "memory") {
        v1Path = path;
        haveV1 = true;
      }
      if (line.compare(0, 3, "0::") == 0) v2Path = path;
    }
    std::string base, limitFile;
    if (haveV1) {
      base = "/sys/fs/cgroup/memory" + v1Path;
      limitFile = "memory.limit_in_bytes";
    } else if (::access("/sys/fs/cgroup/cgroup.controllers", F_OK) == 0) {
      base = "/sys/fs/cgroup" + v2Path;
      limitFile = "memory.max";
      v2 = true;
    } else {
      why = "no memory cgroup controller";
      return;
    }
    const std::string d = base + "/vantrel-bench-" + std::to_string(::getpid());
    if (::mkdir(d.c_str(), 0755) != 0) {
      why = "cannot make " + d + ": " + std::strerror(errno);
      return;
    }
    std::ofstream(d + "/" + limitFile) << limit;
    std::ifstream check(d + "/" + limitFile);
    std::uint64_t got = 0;
    check >> got;
    if (got != limit) {
      why = "cannot set its limit";
      ::rmdir(d.c_str());
      return;
    }
    if (!v2) std::ofstream(d + "/memory.swappiness") << 0;
    dir = d;
    procs = d + "/cgroup.procs";
  }
  bool ok() const { return !dir.empty(); }
  double PeakMiB() const {
    std::ifstream f(dir + (v2 ? "/memory.peak" : "/memory.max_usage_in_bytes"));
    double bytes = -1;
    f >> bytes;
    return bytes / (1024.0 * 1024.0);
  }
  bool Killed() const {
    std::ifstream f(dir + (v2 ? "/memory.events" : "/memory.oom_control"));
    std::string key;
    long value = 0;
    while (f >> key >> value)
      if ((v2 && key == "oom_kill") || (!v2 && key == "oom_kill")) return value > 0;
    return false;
  }
  ~MemoryGroup() {
    if (ok()) ::rmdir(dir.c_str());
  }
};

struct RunResult {
  int status = -1;
  std::uint64_t hash = 0;
  std::uint64_t bytes = 0;
  double peakAnonMiB = 0;
  double seconds = 0;
};

// Runs vantrel-run on the scenario with VANTREL_STORE_DIR=storeDir, hashing its standard
// output and sampling its RssAnon every 5 ms; in the memory group when one is given.
RunResult RunRunner(const std::string& runner, const std::string& scenario,
                    const std::string& storeDir, const MemoryGroup* group) {
  int out[2];
  if (::pipe(out) != 0) std::abort();
  auto t0 = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (group) std::ofstream(group->procs) << ::getpid() << std::flush;
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::setenv("VANTREL_STORE_DIR", storeDir.c_str(), 1);
    ::execl(runner.c_str(), runner.c_str(), scenario.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ::close(out[1]);
  RunResult r;
  StreamHash hash;
  std::vector<char> buf(std::size_t{1} << 20);
  auto lastSample = Clock::now() - std::chrono::seconds(1);
  for (;;) {
    const auto now = Clock::now();
    if (now - lastSample >= std::chrono::milliseconds(5)) {
      lastSample = now;
      const long kib = StatusKiB(child, "RssAnon");
      if (kib >= 0) r.peakAnonMiB = std::max(r.peakAnonMiB, static_cast<double>(kib) / 1024.0);
    }
    struct pollfd p {
      out[0], POLLIN, 0
    };
    if (::poll(&p, 1, 5) <= 0) continue;
    const ssize_t n = ::read(out[0], buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    hash.Feed(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  r.seconds = Seconds(t0, Clock::now());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.bytes = hash.bytes;
  r.hash = hash.Done();
  return r;
}

double TimeCommand(const std::string& cmd) {
  auto t0 = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "store_bench: failed: %s\n", cmd.c_str());
    std::exit(2);
  }
  return Seconds(t0, Clock::now());
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using namespace vantrel;
  using namespace vantrel::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: store_bench VANTREL-RUN [STEPS [RUNNER-STEPS [SAVE-STEPS]]]\n");
    return 2;
  }
  const std::string runner = argv[1];
  std::uint32_t steps = 1000000, runnerSteps = 10000000, saveSteps = 10000000;
  if (argc > 2) steps = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (argc > 3) runnerSteps = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (argc > 4) saveSteps = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
  const StoreSettings settings = FileSettings();
  const std::string folder = settings.folder;
  const double mib = 1024.0 * 1024.0;
  std::vector<Row> rows;

  // 1. A logged busy step, file store against memory store (both as vantrel-run sets them
  // up), and against memcpy: the median of five runs of each, taken in turns.
  constexpr int kRuns = 5;
  StoreSettings memorySettings;
  memorySettings.inMemory = true;
  std::vector<double> mems, files, floors;
  for (int r = 0; r < kRuns; ++r) {
    std::vector<std::size_t> ends;
    mems.push_back(TimeBusy(&memorySettings, steps, &ends));
    files.push_back(TimeBusy(&settings, steps, nullptr));
    floors.push_back(TimeFloor(ends));
  }
  const double mem = Median(mems), file = Median(files), floor = Median(floors);
  std::printf("%u logged busy steps: %.0f ns/step in memory, %.0f ns/step in the file store\n",
              steps, mem / steps * 1e9, file / steps * 1e9);
  rows.push_back({"logged busy step, file store vs in-memory store (median of 5 in turns)",
                  file / mem, "x", 1.15});
  rows.push_back(
      {"logged busy step, file store vs memcpy of the same bytes", file / floor, "x", 3.0});
  // The file store against memcpy into memory already faulted in, at 5,000 and 5,000,000 lines.
  auto useFile = [&](BusyModel& m) {
    std::string why;
    if (!m.sim.UseProtocolStore(settings, &why)) {
      std::fprintf(stderr, "store_bench: %s\n", why.c_str());
      std::exit(2);
    }
  };
  const FloorFigures small = StepsAgainstFaultedFloor(5000, 101, useFile);
  const FloorFigures large = StepsAgainstFaultedFloor(5000000, kRuns, useFile);
  for (const FloorFigures* f : {&small, &large})
    std::printf(
        "file store, %u steps, %zu bytes: %.1f ns/step logged, %.1f ns/step the "
        "faulted-in floor; the same steps unlogged %.1f ns/step, %.2fx the floor\n",
        f->steps, f->bytes, f->step / f->steps * 1e9, f->floor / f->steps * 1e9,
        f->unlogged / f->steps * 1e9, f->unlogged / f->floor);
  rows.push_back(
      {"logged busy step, file store, 5,000 lines, vs memcpy into memory already "
       "faulted in (median of 101)",
       small.step / small.floor, "x", 2.5});
  rows.push_back({"the same, 5,000,000 lines (median of 5)", large.step / large.floor, "x", 2.5});

  // 2. vantrel-run on a long logged busy run: its anonymous memory, its output against the
  // in-memory store's, and the same run in a 256 MiB memory cgroup.
  const std::string scenario = folder + "/bench-busy.scenario";
  std::ofstream(scenario) << "seed 20261222\nlive on\nstep " << runnerSteps << "\n";
  const RunResult inFile = RunRunner(runner, scenario, folder, nullptr);
  const RunResult inMemory = RunRunner(runner, scenario, "memory", nullptr);
  std::printf(
      "vantrel-run, %u logged busy steps: %.2f GB of protocol; file store %.1f s, peak RssAnon "
      "%.1f MiB; memory store %.1f s, peak RssAnon %.1f MiB; hashes %016llx and %016llx\n",
      runnerSteps, static_cast<double>(inFile.bytes) / 1e9, inFile.seconds, inFile.peakAnonMiB,
      inMemory.seconds, inMemory.peakAnonMiB, static_cast<unsigned long long>(inFile.hash),
      static_cast<unsigned long long>(inMemory.hash));
  if (inFile.status != 0 || inMemory.status != 0) {
    std::fprintf(stderr, "store_bench: vantrel-run exited %d and %d\n", inFile.status,
                 inMemory.status);
    return 2;
  }
  rows.push_back(
      {"vantrel-run, " + std::to_string(runnerSteps) + " logged busy steps: peak RssAnon",
       inFile.peakAnonMiB, " MiB", 64.0});
  rows.push_back({"the same: output differs from the in-memory store's (0 = same hash and length)",
                  inFile.hash == inMemory.hash && inFile.bytes == inMemory.bytes ? 0.0 : 1.0, "",
                  0.0});
  {
    MemoryGroup group(std::uint64_t{256} << 20);
    if (group.ok()) {
      const RunResult limited = RunRunner(runner, scenario, folder, &group);
      const bool same = limited.status == 0 && limited.hash == inMemory.hash;
      std::printf("in a 256 MiB memory cgroup: exit %d, %.1f s, the group's peak %.1f MiB%s\n",
                  limited.status, limited.seconds, group.PeakMiB(),
                  group.Killed() ? ", OOM kill" : "");
      rows.push_back({"the same in a 256 MiB memory cgroup: failed (0 = finished, same output)",
                      same ? 0.0 : 1.0, "", 0.0});
    } else {
      std::printf("no memory cgroup for the 256 MiB run: %s\n", group.why.c_str());
    }
  }
  std::remove(scenario.c_str());

  // 3. Saving a large protocol from the file store against cp of the same bytes between the
  // same folders (and against cp followed by sync, since a save makes its file durable).
  {
    BusyModel m(true);
    std::string why;
    if (!m.sim.UseProtocolStore(settings, &why)) {
      std::fprintf(stderr, "store_bench: %s\n", why.c_str());
      return 2;
    }
    for (std::uint32_t i = 0; i < saveSteps; ++i) m.Step();
    // cp copies the very same file: the store's unnamed file, reached through /proc (with the
    // reserve past the protocol's end, at most 64 MiB more for cp to copy).
    const std::string source = "/proc/" + std::to_string(::getpid()) + "/fd/" +
                               std::to_string(m.sim.protocol().StoreFile());
    const std::string saved = folder + "/bench-saved.txt";
    const std::string copied = folder + "/bench-copied.txt";
    ::sync();
    // The median of five of each, the three taken in turn in a rotating order: on a virtual
    // machine, memory that was freed and handed back is slow to touch again, so whichever copy
    // comes first after a free pays for it; rotating spreads that over all three.
    std::vector<double> saves, cps, cpSyncs;
    auto timeSave = [&] {
      auto t0 = Clock::now();
      if (auto failed =
              SaveFileAtomically(saved, [&](int fd) { return m.sim.protocol().WriteTo(fd); })) {
        std::fprintf(stderr, "store_bench: %s\n", failed->c_str());
        std::exit(2);
      }
      saves.push_back(Seconds(t0, Clock::now()));
      std::remove(saved.c_str());
    };
    auto timeCp = [&] {
      cps.push_back(TimeCommand("cp " + source + " " + copied));
      std::remove(copied.c_str());
    };
    auto timeCpSync = [&] {
      cpSyncs.push_back(TimeCommand("cp " + source + " " + copied + " && sync " + copied));
      std::remove(copied.c_str());
    };
    const std::function<void()> order[3] = {timeSave, timeCp, timeCpSync};
    for (int r = 0; r < kRuns; ++r) {
      for (int k = 0; k < 3; ++k) {
        order[(r + k) % 3]();
        ::sync();
      }
    }
    const double save = Median(saves), cp = Median(cps), cpSync = Median(cpSyncs);
    std::printf("saving %.2f GB: Save %.2f s, cp %.2f s, cp and sync %.2f s\n",
                static_cast<double>(m.sim.protocol().Size()) / 1e9, save, cp, cpSync);
    rows.push_back(
        {"Save of a " + HumanSize(m.sim.protocol().Size()) + " protocol vs cp (median of 5)",
         save / cp, "x", 1.5});
    rows.push_back({"the same Save vs cp followed by sync of the copy (median of 5 in turns)",
                    save / cpSync, "x", 1.5});
  }

  std::printf("\n");
  Print(rows);
  (void)mib;
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
