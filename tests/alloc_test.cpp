// Formatting protocol lines allocates nothing: a lift riding up and down with logging on makes
// no heap allocation through operator new over thousands of steps (the protocol's own buffer
// grows through realloc, counted apart). And what the session keeps of queued random values and
// of a long scenario line grows with them once, not once a checkpoint or a word.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "model/Simulator.h"
#include "session/Player.h"
#include "session/Scenario.h"
#include "session/Session.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long> allocatedBytes{0};
}  // namespace

// The replacements pair malloc with free. Once a delete is inlined after a new, GCC takes the
// free for one of memory from operator new and warns; kept out of line, each stays whole.
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(static_cast<long>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vantrel {
namespace {

TEST(Allocation, StepsWithLoggingOnAllocateNothing) {
  LcgRandom random(1);
  Simulator sim(random);
  sim.Start();
  sim.ReserveProtocol(std::size_t{64} << 20);
  long before = allocations.load();
  std::size_t steps = 0;
  for (int trip = 0; trip < 12; ++trip) {
    sim.OnCabinCall(trip % 2 == 0 ? 4 : 0);  // the boxes only write a line and set a counter
    for (int i = 0; i < 1500; ++i, ++steps) sim.OnStep();
  }
  EXPECT_EQ(allocations.load() - before, 0) << "over " << steps << " steps";
  EXPECT_GT(sim.protocol().Size(), steps * 200);  // the lines were written
  // The counter does see allocations: a new passenger is one.
  before = allocations.load();
  sim.OnAddHuman([](Human&) { return true; });
  EXPECT_GT(allocations.load(), before);
}

// Bytes allocated through operator new while `work` runs.
template <class Work>
long BytesAllocatedBy(Work work) {
  const long before = allocatedBytes.load();
  work();
  return allocatedBytes.load() - before;
}

std::vector<int> Values(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i % 32768;
  return v;
}

TEST(Allocation, RandLinesQueueTheirValuesInPlace) {
  session::Session s;
  s.Start();
  const std::vector<int> line = Values(1000);
  constexpr int kLines = 500;
  const long bytes = BytesAllocatedBy([&] {
    for (int i = 0; i < kLines; ++i) s.Do(session::Command::Rand(line));
  });
  // Each value is kept by the source and by the history's record of its line, in arrays that
  // grow by doubling: a few copies at most, not one more per line that follows.
  const double perValue = static_cast<double>(bytes) / (kLines * 1000.0 * sizeof(int));
  EXPECT_LT(perValue, 8.0);
}

TEST(Allocation, CheckpointsCopyNoQueuedValues) {
  session::Session s(session::Session::kRunSeed, session::CheckpointSpacing{1});
  s.Start();
  s.Do(session::Command::Rand(Values(100000)));
  const long bytes = BytesAllocatedBy([&] { s.Do(session::Command::Step(50)); });
  // Forty-nine checkpoints; one copy of the queue alone would be 400,000 bytes.
  EXPECT_LT(bytes, 200000);
  EXPECT_EQ(s.history().CheckpointCount(), 50u) << "one a step, after the first";
}

TEST(Allocation, CheckingALongRandLineKeepsNeitherItsWordsNorItsValues) {
  std::string text = "rand";
  for (int i = 0; i < 1000000; ++i) text += " 1";
  text += "\nstep 2\n";
  std::optional<std::string> error;
  const long bytes = BytesAllocatedBy([&] { error = session::Check(text); });
  EXPECT_FALSE(error);
  EXPECT_LT(bytes, 64 * 1024);
}

TEST(Allocation, ASessionOfManyCommandsCostsAFewBytesACommand) {
  std::string text;
  constexpr int kCommands = 200000;
  for (int i = 0; i < kCommands / 2; ++i) text += "live on\nlive off\n";
  session::Session s;
  s.Start();
  const long bytes = BytesAllocatedBy([&] {
    session::Player player(s, text);  // the text is copied once
    while (!player.Advance(1 << 20)) {
    }
  });
  EXPECT_EQ(s.history().CommandCount(), static_cast<std::size_t>(kCommands));
  const double perCommand = static_cast<double>(bytes - static_cast<long>(text.size())) / kCommands;
  EXPECT_LT(perCommand, 16.0);
}

}  // namespace
}  // namespace vantrel
