/*
 * Drives one run of an automaton around the derived class's Transition and writes its start,
 * outcome and finish lines. The observer is told of the run even with logging off.
 */
#include "automata/Automaton.h"

#include "protocol/Messages.h"

namespace vantrel {

Automaton::Automaton(Protocol& protocol, int id, bool logging)
    : protocol_(protocol), id_(id), loggingEnabled_(logging) {}

void Automaton::Run(std::int32_t event) {
  previousState_ = state_;
  LogRunStarted(state_, event, 0);
  // Cleared first, so a transition that records no arc reports -1, not the previous run's arc.
  arc_ = -1;
  Transition(event);
  LogStateOutcome(state_, previousState_, 0);
  if (observer_) observer_->OnRun(id_, event, previousState_, state_, arc_);
  // An arc back to the same state does not count as entering it.
  if (state_ != previousState_) OnStateEntered(event);
  LogRunFinished(state_, 0);
}

std::string_view Automaton::EventName(std::int32_t event) const {
  if (event == e0) return "e0";
  if (event == e1) return "e1";
  // An e2 run prints no event name unless a derived class overrides this.
  return {};
}

void Automaton::LogRunStarted(std::int32_t st, std::int32_t event, int level) {
  if (!loggingEnabled_) return;
  WriteProtocolLine(msg::kRunStarted[id_], level, {st, EventName(event)});
}

void Automaton::LogStateOutcome(std::int32_t newState, std::int32_t oldState, int level) {
  if (!loggingEnabled_) return;
  if (newState == oldState)
    WriteProtocolLine(msg::kRunKept[id_], level, {newState});
  else
    WriteProtocolLine(msg::kRunMoved[id_], level, {oldState, newState});
}

void Automaton::LogRunFinished(std::int32_t st, int level) {
  if (!loggingEnabled_) return;
  WriteProtocolLine(msg::kRunFinished[id_], level, {st});
}

}  // namespace vantrel
