#include "model/Snapshot.h"

#include "model/Simulator.h"

namespace vantrel {

namespace {

AutomatonSnapshot SaveAutomaton(const Automaton& a) {
  return {a.state, a.previousState, a.indentBase, a.loggingEnabled, a.arc};
}

void LoadAutomaton(Automaton& a, const AutomatonSnapshot& s) {
  a.state = s.state;
  a.previousState = s.previousState;
  a.indentBase = s.indentBase;
  a.loggingEnabled = s.loggingEnabled;
  a.arc = s.arc;
}

std::vector<Human> SaveList(const HumanList& list) {
  std::vector<Human> out;
  out.reserve(list.Count());
  for (const auto& h : list) out.push_back(*h);
  return out;
}

void LoadList(HumanList& list, const std::vector<Human>& humans) {
  list.Clear();
  for (const Human& h : humans) list.Append(std::make_unique<Human>(h));
}

std::size_t ListBytes(const std::vector<Human>& humans) {
  std::size_t n = humans.capacity() * sizeof(Human);
  for (const Human& h : humans)
    if (h.name.capacity() > 15) n += h.name.capacity() + 1;
  return n;
}

}  // namespace

std::size_t ModelSnapshot::HeapBytes() const {
  std::size_t n = ListBytes(pending) + ListBytes(cabin) + random.queued.capacity() * sizeof(int);
  for (const auto& q : floorQueues) n += ListBytes(q);
  n += stats.waitTime.HeapBytes() + stats.rideTime.HeapBytes();
  return n;
}

ModelSnapshot Simulator::Snapshot() const {
  ModelSnapshot s;
  s.timeouts = timeouts;
  s.enterExitTimer = enterExitTimer;
  s.a0 = SaveAutomaton(A0);
  s.a1 = SaveAutomaton(A0.A1);
  s.a2 = SaveAutomaton(A0.A2);
  s.floorCounter = A0.floorCounter;
  s.controllerTimer = A0.controllerTimer;
  s.inactivityTimer = A0.inactivityTimer;
  for (std::size_t i = 0; i < s.callStore.size(); ++i) s.callStore[i] = A0.CallStore[i];
  s.newCallsFlag = A0.newCallsFlag;
  s.indicator = A0.indicator;
  s.cabinPosition = A0.A1.cabinPosition;
  s.accelerated = A0.A1.accelerated;
  s.doorsTimer = A0.A2.doorsTimer;
  for (std::size_t i = 0; i < s.doorOpening.size(); ++i) s.doorOpening[i] = A0.A2.doorOpening[i];
  for (std::size_t f = 0; f < s.floorQueues.size(); ++f)
    s.floorQueues[f] = SaveList(floorQueues[f]);
  s.pending = SaveList(pendingList);
  s.cabin = SaveList(cabinList);
  s.modelTime = record.modelTime;
  s.nextHumanNumber = record.nextHumanNumber;
  s.menOnFloors = record.menOnFloors;
  s.menWaiting = record.menWaiting;
  s.menInLift = record.menInLift;
  for (std::size_t k = 0; k < s.cabinCallBoxes.size(); ++k)
    s.cabinCallBoxes[k] = record.cabinCallBoxes[k];
  s.writeLog = record.writeLog;
  s.live = record.live;
  s.stats = stats;
  s.random = random_->Save();
  return s;
}

// The state is written into the existing objects, so whatever holds a reference into the model
// (the call buttons, the automata's links) stays valid. The display is told that every present
// passenger goes and every restored one comes.
void Simulator::Restore(const ModelSnapshot& s) {
  ClearHumanLists();
  timeouts = s.timeouts;
  enterExitTimer = s.enterExitTimer;
  LoadAutomaton(A0, s.a0);
  LoadAutomaton(A0.A1, s.a1);
  LoadAutomaton(A0.A2, s.a2);
  A0.floorCounter = s.floorCounter;
  A0.controllerTimer = s.controllerTimer;
  A0.inactivityTimer = s.inactivityTimer;
  for (std::size_t i = 0; i < s.callStore.size(); ++i) A0.CallStore[i] = s.callStore[i];
  A0.newCallsFlag = s.newCallsFlag;
  A0.indicator = s.indicator;
  A0.A1.cabinPosition = s.cabinPosition;
  A0.A1.accelerated = s.accelerated;
  A0.A2.doorsTimer = s.doorsTimer;
  for (std::size_t i = 0; i < s.doorOpening.size(); ++i) A0.A2.doorOpening[i] = s.doorOpening[i];
  for (std::size_t f = 0; f < s.floorQueues.size(); ++f) LoadList(floorQueues[f], s.floorQueues[f]);
  LoadList(pendingList, s.pending);
  LoadList(cabinList, s.cabin);
  record.modelTime = s.modelTime;
  record.nextHumanNumber = s.nextHumanNumber;
  record.menOnFloors = s.menOnFloors;
  record.menWaiting = s.menWaiting;
  record.menInLift = s.menInLift;
  for (std::size_t k = 0; k < s.cabinCallBoxes.size(); ++k)
    record.cabinCallBoxes[k] = s.cabinCallBoxes[k];
  record.writeLog = s.writeLog;
  record.live = s.live;
  stats = s.stats;
  random_->Load(s.random);
  AnnounceHumans();
}

void Simulator::AnnounceHumans() {
  for (auto& q : floorQueues)
    for (auto& h : q) display_->HumanEntered(*h);
  for (auto& h : cabinList) {
    display_->HumanEntered(*h);
    display_->HumanBoarded(*h);
  }
}

}  // namespace vantrel
