// Invariants of the passenger lists, shared by the model's tests: every passenger stands in
// exactly one list, a floor queue holds only passengers of its floor, and the run record's
// counters equal the lists' sizes.
#pragma once

#include <set>
#include <string>

#include "model/Simulator.h"

namespace vantrel::testing {

// The first invariant the model breaks, or an empty string.
inline std::string ListsAndCountersFault(const Simulator& sim) {
  std::set<const Human*> seen;
  std::size_t onFloors = 0;
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    for (const auto& h : sim.floorQueue(f)) {
      if (h->currentFloor != f) return "a passenger in another floor's queue";
      if (!seen.insert(h.get()).second) return "a passenger in two lists";
    }
    onFloors += sim.floorQueue(f).Count();
  }
  for (const HumanList* list : {&sim.pendingList(), &sim.cabinList()})
    for (const auto& h : *list)
      if (!seen.insert(h.get()).second) return "a passenger in two lists";
  const RunRecord& r = sim.record();
  if (r.menOnFloors != onFloors || r.menWaiting != sim.pendingList().Count() ||
      r.menInLift != sim.cabinList().Count())
    return "counters differ from the lists";
  return {};
}

}  // namespace vantrel::testing
