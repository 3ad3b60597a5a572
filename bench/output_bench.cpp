// vantrel-run writing a long logged busy run into a file: its time against dd writing the same
// number of bytes to the same disk, and the most disk it takes while it runs against the
// protocol's size (written once, the protocol needs its own size and no more).
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchTable.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Row;
using vantrel::bench::Seconds;

std::uint64_t FreeBytes(const std::string& folder) {
  struct statvfs s {};
  if (::statvfs(folder.c_str(), &s) != 0) return 0;
  return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
}

// Runs argv with standard output to `out`; returns seconds, and the least free space seen on
// the folder's disk meanwhile.
double Timed(const std::vector<std::string>& argv, const std::string& out,
             const std::string& folder, std::uint64_t* leastFree) {
  std::atomic<bool> done{false};
  std::uint64_t least = FreeBytes(folder);
  std::thread watch([&] {
    while (!done) {
      least = std::min(least, FreeBytes(folder));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const auto t0 = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto t1 = Clock::now();
  done = true;
  watch.join();
  if (leastFree) *leastFree = least;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "output_bench: %s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: output_bench VANTREL-RUN [STEPS]\n");
    return 2;
  }
  const unsigned long steps = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 20000000ul;
  const char* store = std::getenv("VANTREL_STORE_DIR");
  const std::string folder = store && *store && std::string(store) != "memory"
                                 ? store
                                 : std::filesystem::temp_directory_path().string();
  const std::string scenario = folder + "/output-bench.scenario";
  const std::string out = folder + "/output-bench.out";
  {
    std::FILE* f = std::fopen(scenario.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "seed 20261222\nlive on\nstep %lu\n", steps);
    std::fclose(f);
  }
  // The run and dd of as many bytes (8 MiB blocks), five of each taken in turns; the medians.
  constexpr int kRuns = 5;
  std::vector<double> runs, dds, takens;
  std::uint64_t bytes = 0;
  for (int r = 0; r < kRuns; ++r) {
    const std::uint64_t before = FreeBytes(folder);
    std::uint64_t least = 0;
    runs.push_back(Timed({argv[1], scenario}, out, folder, &least));
    bytes = std::filesystem::file_size(out);
    takens.push_back(static_cast<double>(before - std::min(before, least)));
    std::filesystem::remove(out);
    const std::uint64_t blocks = (bytes + (8u << 20) - 1) / (8u << 20);
    dds.push_back(
        Timed({"dd", "if=/dev/zero", "bs=8M", "count=" + std::to_string(blocks), "status=none"},
              out, folder, nullptr));
    std::filesystem::remove(out);
  }
  std::filesystem::remove(scenario);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double run = median(runs), dd = median(dds), taken = median(takens);
  std::printf("%lu logged busy steps: %.1f GiB of protocol; vantrel-run", steps,
              static_cast<double>(bytes) / (1u << 30));
  for (double t : runs) std::printf(" %.2f", t);
  std::printf(" s; dd of as many bytes");
  for (double t : dds) std::printf(" %.2f", t);
  std::printf(" s (medians %.2f and %.2f s)\n\n", run, dd);
  const std::vector<Row> rows = {
      {"vantrel-run into a file vs dd of the same bytes (median of 5 in turns)", run / dd, "x",
       1.3},
      {"the most disk taken while it runs vs the protocol's size",
       taken / static_cast<double>(bytes), "x", 1.1},
  };
  vantrel::bench::Print(rows);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
