#include "automata/Automaton.h"

#include "protocol/Messages.h"

namespace vantrel {

Automaton::Automaton(Protocol& protocol, int id, bool logging)
    : loggingEnabled(logging), protocol_(protocol), id_(id) {}

void Automaton::Run(std::int32_t event) {
  previousState = state;
  LogRunStarted(state, event, 0);
  arc = -1;
  Transition(event);
  LogStateOutcome(state, previousState, 0);
  if (observer) observer->OnRun(id_, event, previousState, state, arc);
  if (state != previousState) OnStateEntered(event);
  LogRunFinished(state, 0);
}

std::string_view Automaton::EventName(std::int32_t event) const {
  if (event == e0) return "e0";
  if (event == e1) return "e1";
  return {};
}

void Automaton::LogRunStarted(std::int32_t st, std::int32_t event, int level) {
  if (!loggingEnabled) return;
  WriteProtocolLine(msg::kRunStarted[id_], level, {st, EventName(event)});
}

void Automaton::LogStateOutcome(std::int32_t newState, std::int32_t oldState, int level) {
  if (!loggingEnabled) return;
  if (newState == oldState)
    WriteProtocolLine(msg::kRunKept[id_], level, {newState});
  else
    WriteProtocolLine(msg::kRunMoved[id_], level, {oldState, newState});
}

void Automaton::LogRunFinished(std::int32_t st, int level) {
  if (!loggingEnabled) return;
  WriteProtocolLine(msg::kRunFinished[id_], level, {st});
}

void Automaton::RunNested(std::int32_t event, Automaton& nested) {
  nested.caller = this;
  nested.Run(event);
}

}  // namespace vantrel
