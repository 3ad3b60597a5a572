/*
 * Copies the model's state out by value and writes it back in place. Snapshot turns each passenger
 * list into a vector of copies; Restore clears the lists, overwrites the saved parts and then
 * reports the passengers to the display. A snapshot owns its data, so it can be restored more than
 * once.
 */
#include "model/Snapshot.h"

#include "model/Simulator.h"

namespace vantrel {

namespace {

AutomatonSnapshot SaveAutomaton(const Automaton& a) {
  return {a.state(), a.previousState(), a.indentBase(), a.loggingEnabled(), a.arc()};
}

void LoadAutomaton(Automaton& a, const AutomatonSnapshot& s) {
  a.RestoreRun(s.state, s.previousState, s.arc);
  a.SetIndentBase(s.indentBase);
  a.SetLogging(s.loggingEnabled);
}

std::vector<Human> SaveList(const HumanList& list) {
  std::vector<Human> out;
  out.reserve(list.Count());
  for (const auto& h : list) out.push_back(*h);
  return out;
}

// Appends directly and not through EnterHuman, which would count again the calls and arrivals that
// shaft_ and the statistics bring back themselves. The passengers are new objects, so references
// to the old ones end here.
void LoadList(HumanList& list, const std::vector<Human>& humans) {
  list.Clear();
  for (const Human& h : humans) list.Append(std::make_unique<Human>(h));
}

std::size_t ListBytes(const std::vector<Human>& humans) {
  // A name with a capacity above 15 adds its own block with the terminator, so 20 adds 21; shorter
  // ones count as part of Human.
  std::size_t n = humans.capacity() * sizeof(Human);
  for (const Human& h : humans)
    if (h.name.capacity() > 15) n += h.name.capacity() + 1;
  return n;
}

}  // namespace

std::size_t ModelSnapshot::HeapBytes() const {
  std::size_t n = ListBytes(pending) + ListBytes(cabin);
  for (const auto& q : floorQueues) n += ListBytes(q);
  n += stats.waitTime.HeapBytes() + stats.rideTime.HeapBytes();
  return n;
}

ModelSnapshot Simulator::Snapshot() const {
  ModelSnapshot s;
  s.timeouts = timeouts_;
  s.enterExitTimer = enterExitTimer_;
  s.a0 = SaveAutomaton(a0_);
  s.a1 = SaveAutomaton(a0_.A1());
  s.a2 = SaveAutomaton(a0_.A2());
  s.shaft = shaft_;
  for (std::size_t f = 0; f < s.floorQueues.size(); ++f)
    s.floorQueues[f] = SaveList(floorQueues_[f]);
  s.pending = SaveList(pendingList_);
  s.cabin = SaveList(cabinList_);
  s.record = record_;
  s.stats = stats_;
  s.random = random_->Save();
  return s;
}

// The state is written into the existing objects, so whatever holds a reference into the model
// (the automata's links to the shaft, the call buttons' views) stays valid. The display is told
// that every present passenger goes and every restored one comes.
void Simulator::Restore(const ModelSnapshot& s) {
  // Comes first, while the old passengers still exist to be reported as removed.
  ClearHumanLists();
  timeouts_ = s.timeouts;
  enterExitTimer_ = s.enterExitTimer;
  LoadAutomaton(a0_, s.a0);
  LoadAutomaton(a0_.A1(), s.a1);
  LoadAutomaton(a0_.A2(), s.a2);
  shaft_ = s.shaft;
  for (std::size_t f = 0; f < s.floorQueues.size(); ++f)
    LoadList(floorQueues_[f], s.floorQueues[f]);
  LoadList(pendingList_, s.pending);
  LoadList(cabinList_, s.cabin);
  record_ = s.record;
  stats_ = s.stats;
  random_->Load(s.random);
  AnnounceHumans();
}

// Scheduled passengers are left out: EnterHuman reports them when their step comes.
void Simulator::AnnounceHumans() {
  for (auto& q : floorQueues_)
    for (auto& h : q) display_->HumanEntered(*h);
  for (auto& h : cabinList_) {
    display_->HumanEntered(*h);
    display_->HumanBoarded(*h);
  }
}

}  // namespace vantrel
