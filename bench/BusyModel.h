// Workloads shared by the benchmarks.
#pragma once

#include <cstdint>

#include "model/Simulator.h"

namespace vantrel::bench {

// A busy lift: Live arrivals from a fixed seed and a few calls, so the cabin and the doors
// keep moving and passengers keep arriving, boarding and walking away.
struct BusyModel {
  LcgRandom random{20261222};
  Simulator sim{random};
  explicit BusyModel(bool logging) {
    sim.Start();
    sim.OnWriteLog(logging);
    sim.OnLive(true);
  }
  void Step() { sim.OnStep(); }
};

// A continuous up-and-down ride without passengers: the cabin travels between floors 0 and 4.
struct RideModel {
  LcgRandom random{1};
  Simulator sim{random};
  explicit RideModel(bool logging) {
    sim.Start();
    sim.OnWriteLog(logging);
  }
  void Step() {
    const ShaftState& s = sim.shaft();
    if (sim.A0().state() == state::kA0Decision && s.callStore[CabinCall(kBottomFloor)] == 0 &&
        s.callStore[CabinCall(kTopFloor)] == 0)
      sim.OnCabinCall(s.floorCounter >= kBaseFloor ? kBottomFloor : kTopFloor);
    sim.OnStep();
  }
};

}  // namespace vantrel::bench
