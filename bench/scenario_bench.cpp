// vantrel-run's memory while it checks a scenario: its peak resident memory against the
// scenario's size plus 64 MiB, for a large scenario read from a file and from a pipe; and what a
// recorded command costs in a session of ten million. And the
// time of a busy run with --english against the same run writing the protocol's bytes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchTable.h"

namespace {

using vantrel::bench::Clock;
using vantrel::bench::Seconds;

constexpr double kMiB = 1024.0 * 1024.0;

// Runs the runner on the scenario (as its argument, or on standard input from a pipe, so that it
// cannot learn the size in advance) and returns its peak resident memory in bytes and its exit
// status.
std::pair<double, int> PeakOf(const char* runner, const std::string& scenario, bool fromPipe) {
  int fds[2] = {-1, -1};
  pid_t feeder = -1;
  if (fromPipe) {
    if (::pipe(fds) != 0) return {0, -1};
    feeder = ::fork();
    if (feeder == 0) {
      ::close(fds[0]);
      int in = ::open(scenario.c_str(), O_RDONLY);
      char buffer[1 << 16];
      for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
        if (::write(fds[1], buffer, static_cast<std::size_t>(n)) != n) ::_exit(1);
      ::_exit(0);
    }
  }
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (fromPipe) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      ::execl(runner, runner, static_cast<char*>(nullptr));
    } else {
      ::execl(runner, runner, scenario.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  if (fromPipe) {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  if (feeder > 0) ::waitpid(feeder, nullptr, 0);
  return {static_cast<double>(usage.ru_maxrss) * 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Seconds of a whole run of the runner on the scenario, with `option` (or none), its output
// going to /dev/null.
double SecondsOf(const char* runner, const std::string& scenario, const char* option) {
  const auto t0 = Clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (option)
      ::execl(runner, runner, option, scenario.c_str(), static_cast<char*>(nullptr));
    else
      ::execl(runner, runner, scenario.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const auto t1 = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scenario_bench VANTREL-RUN\n");
    return 2;
  }
  // 105 MB of the commands a scenario mixes, then a bad last line: it is checked whole and not run.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vantrel-scenario-bench-" + std::to_string(::getpid()) + ".scenario"))
                               .string();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    const char* lines[] = {"step 1\n",         "call up 1\n",         "human \"Иван\" 1 3 100\n",
                           "rand 1 2 3 4 5\n", "timeout TDoors 20\n", "cabin 3\n",
                           "save out.txt\n"};
    std::size_t written = 0;
    for (std::size_t i = 0; written < 105000000; ++i) {
      const char* l = lines[i % 7];
      std::fputs(l, f);
      written += std::char_traits<char>::length(l);
    }
    std::fputs("bogus\n", f);
    std::fclose(f);
  }
  const double size = static_cast<double>(std::filesystem::file_size(path));
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  bool ok = true;
  for (bool pipe : {false, true}) {
    auto [peak, status] = PeakOf(argv[1], path, pipe);
    const double ratio = peak / (size + 64 * kMiB);
    ok = ok && ratio <= 1.0 && status == 2;
    std::printf(
        "| checking a %.0f MB scenario (%s): peak memory vs its size + 64 MiB | %.3fx (%.0f MiB) "
        "| at most 1x | %s |\n",
        size / 1e6, pipe ? "from a pipe" : "a file", ratio, peak / kMiB,
        ratio <= 1.0 && status == 2 ? "ok" : "MISSED");
  }
  std::filesystem::remove(path);

  // A session of 10,000,000 recorded commands (switches that each change the model, then a move
  // in time, so the history keeps them all): its peak beyond a one-command run's and beyond its
  // text, a command.
  {
    constexpr double kCommands = 10000000;
    const std::string many = path + ".many", one = path + ".one";
    std::FILE* f = std::fopen(many.c_str(), "wb");
    if (!f) return 1;
    for (int i = 0; i < 5000000; ++i) std::fputs("live on\nlive off\n", f);
    std::fputs("step 2\ngoto 1\n", f);
    std::fclose(f);
    f = std::fopen(one.c_str(), "wb");
    if (!f) return 1;
    std::fputs("live on\nstep 2\ngoto 1\n", f);
    std::fclose(f);
    const double text = static_cast<double>(std::filesystem::file_size(many));
    auto [peak, status] = PeakOf(argv[1], many, false);
    auto [base, baseStatus] = PeakOf(argv[1], one, false);
    const double perCommand = (peak - base - text) / kCommands;
    const bool fits = status == 0 && baseStatus == 0 && perCommand <= 16;
    ok = ok && fits;
    std::printf(
        "| vantrel-run, a session of 10,000,000 recorded commands: memory a command beyond its "
        "text | %.1f bytes (%.0f MiB peak) | at most 16 bytes | %s |\n",
        perCommand, peak / kMiB, fits ? "ok" : "MISSED");
    std::filesystem::remove(many);
    std::filesystem::remove(one);
  }

  // A busy run of 1,000,000 steps (Live on, fixed seed): --english against the protocol's bytes,
  // the best of three each.
  const std::string busy = path + ".busy";
  {
    std::FILE* f = std::fopen(busy.c_str(), "wb");
    if (!f) return 1;
    std::fputs("seed 20261222\nlive on\nstep 1000000\n", f);
    std::fclose(f);
  }
  double russian = 1e9, english = 1e9;
  for (int i = 0; i < 3; ++i) {
    russian = std::min(russian, SecondsOf(argv[1], busy, nullptr));
    english = std::min(english, SecondsOf(argv[1], busy, "--english"));
  }
  std::filesystem::remove(busy);
  const bool fast = russian > 0 && english > 0 && english <= 1.5 * russian;
  ok = ok && fast;
  std::printf(
      "| a busy run of 1,000,000 steps with --english vs writing the protocol's bytes | %.2fx "
      "(%.2f s vs %.2f s) | at most 1.5x | %s |\n",
      english / russian, english, russian, fast ? "ok" : "MISSED");
  return ok ? 0 : 1;
}
