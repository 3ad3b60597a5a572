// Formatting protocol lines allocates nothing: a lift riding up and down with logging on makes
// no heap allocation through operator new over thousands of steps (the protocol's own buffer
// grows through realloc, counted apart).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/Simulator.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

}  // namespace
}  // namespace vantrel
