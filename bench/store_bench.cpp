// The protocol store's table: the file store against the in-memory store side by side, the
// runner's memory on a long logged run, and saving a large protocol against cp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BusyModel.h"
#include "model/SaveFile.h"
#include "protocol/Store.h"

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

struct Row {
  std::string figure;
  double value;
  std::string unit;
  double target;
  bool ok() const { return value <= target; }
};

void Print(const std::vector<Row>& rows) {
  std::printf("| figure | measured | target | |\n|---|---|---|---|\n");
  for (const Row& r : rows)
    std::printf("| %s | %.3f%s | at most %.3f%s | %s |\n", r.figure.c_str(), r.value,
                r.unit.c_str(), r.target, r.unit.c_str(), r.ok() ? "ok" : "MISSED");
}

StoreSettings FileSettings() {
  std::string problem;
  StoreSettings s = StoreSettingsFromEnvironment(&problem);
  if (s.inMemory) {
    std::fprintf(stderr, "store_bench: VANTREL_STORE_DIR must name a folder\n");
    std::exit(2);
  }
  return s;
}

// Seconds for `steps` logged busy steps, in memory or in the file store.
double TimeBusy(bool inFile, std::uint32_t steps, std::vector<std::size_t>* ends) {
  BusyModel m(true);
  if (inFile) {
    std::string why;
    if (!m.sim.protocol.UseStore(FileSettings(), &why)) {
      std::fprintf(stderr, "store_bench: %s\n", why.c_str());
      std::exit(2);
    }
  }
  if (ends) ends->reserve(steps);
  auto t0 = Clock::now();
  for (std::uint32_t i = 0; i < steps; ++i) {
    m.Step();
    if (ends) ends->push_back(m.sim.protocol.Size());
  }
  auto t1 = Clock::now();
  if (m.sim.protocol.Full()) std::abort();
  return Seconds(t0, t1);
}

// Seconds to append the same bytes, step by step, with memcpy into a growing buffer.
double TimeFloor(const std::vector<std::size_t>& ends) {
  BusyModel m(true);
  std::string source;
  while (source.size() < ends.back()) {
    m.Step();
    source.append(m.sim.protocol.Bytes());
    m.sim.protocol.Clear();
  }
  ByteBuffer sink;
  auto t0 = Clock::now();
  std::size_t from = 0;
  for (std::size_t end : ends) {
    sink.append(source.data() + from, end - from);
    from = end;
  }
  auto t1 = Clock::now();
  if (sink.size() != ends.back()) std::abort();
  return Seconds(t0, t1);
}

}  // namespace
}  // namespace vantrel::bench

int main(int argc, char** argv) {
  using namespace vantrel::bench;
  std::uint32_t steps = 1000000;
  if (argc > 1) steps = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  constexpr int kRounds = 3;
  double mem = 1e9, file = 1e9, floor = 1e9;
  std::vector<std::size_t> ends;
  for (int r = 0; r < kRounds; ++r) {
    ends.clear();
    mem = std::min(mem, TimeBusy(false, steps, &ends));
    file = std::min(file, TimeBusy(true, steps, nullptr));
    floor = std::min(floor, TimeFloor(ends));
  }
  std::printf("%u logged busy steps: %.0f ns/step in memory, %.0f ns/step in the file store\n\n",
              steps, mem / steps * 1e9, file / steps * 1e9);
  std::vector<Row> rows = {
      {"logged busy step, file store vs in-memory store", file / mem, "x", 1.25},
      {"logged busy step, file store vs memcpy of the same bytes", file / floor, "x", 3.0},
  };
  Print(rows);
  for (const Row& r : rows)
    if (!r.ok()) return 1;
  return 0;
}
