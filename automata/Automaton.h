// Base of the three automata: the run cycle, the logging of runs, nested runs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "protocol/LineKinds.h"
#include "protocol/Protocol.h"

namespace vantrel {

inline constexpr std::int32_t e0 = 0;  // initialise
inline constexpr std::int32_t e1 = 1;  // one step of time
inline constexpr std::int32_t e2 = 2;  // a trip starts (cabin drive only)

// Optional observer of what the automata do, for tools that show the model's reasoning. It sees
// the same predicates and actions as the protocol, whether or not the protocol is written.
class AutomatonObserver {
 public:
  virtual ~AutomatonObserver() = default;
  // A predicate asked or an action performed, as its protocol line reads (without indent).
  virtual void OnLine(int automaton, const Fmt& text, std::initializer_list<FmtArg> args) = 0;
  // A run has ended: its event, the states before and after, and the arc taken (-1: none).
  virtual void OnRun(int automaton, std::int32_t event, std::int32_t from, std::int32_t to,
                     int arc) = 0;
};

class Automaton {
 public:
  // id is 0, 1 or 2: the automaton's number in its protocol name "A0".."A2".
  Automaton(Protocol& protocol, int id, bool loggingEnabled);
  Automaton(const Automaton&) = delete;
  Automaton& operator=(const Automaton&) = delete;
  virtual ~Automaton() = default;

  // One run: start line, transition, outcome line, OnStateEntered on a change, finish line.
  void Run(std::int32_t event);

  std::int32_t state() const { return state_; }
  std::int32_t previousState() const { return previousState_; }
  int arc() const { return arc_; }  // the arc the last run took, as numbered in ArcTables.h
  bool loggingEnabled() const { return loggingEnabled_; }
  AutomatonObserver* observer() const { return observer_; }

  // Puts the automaton in a state without a run: the model's reset, or a test posing a case.
  void SetState(std::int32_t s) { state_ = s; }
  void SetLogging(bool on) { loggingEnabled_ = on; }
  // Spaces before every line of this automaton (the level is added to it).
  void SetIndentBase(std::int32_t indent) { indentBase_ = indent; }
  std::int32_t indentBase() const { return indentBase_; }
  // Puts back what the last run left, as a snapshot of the model holds it.
  void RestoreRun(std::int32_t state, std::int32_t previousState, int arc) {
    state_ = state;
    previousState_ = previousState;
    arc_ = arc;
  }
  void SetObserver(AutomatonObserver* observer) { observer_ = observer; }

 protected:
  virtual void Transition(std::int32_t event) = 0;
  virtual void OnStateEntered(std::int32_t event) = 0;
  // Name of an event in the start line; an event without a name prints as nothing.
  virtual std::string_view EventName(std::int32_t event) const;

  // Writes one line at the given level when this automaton's switch is on.
  void WriteProtocolLine(const Fmt& text, int level, std::initializer_list<FmtArg> args = {}) {
    if (loggingEnabled_) protocol_.AppendLine(indentBase_ + level, text, args);
  }
  // A predicate or action line (level kNoteLevel), also shown to the observer.
  void Note(const Fmt& text, std::initializer_list<FmtArg> args = {}) {
    if (quiet_) return;
    if (observer_) observer_->OnLine(id_, text, args);
    WriteProtocolLine(text, kNoteLevel, args);
  }
  // A predicate's line, written after its value is known; the value prints as 0 or 1.
  bool Predicate(const Fmt& text, bool value) {
    Note(text, {std::int32_t{value ? 1 : 0}});
    return value;
  }
  void Action(const Fmt& text) { Note(text); }

  void LogRunStarted(std::int32_t st, std::int32_t event, int level);
  void LogStateOutcome(std::int32_t newState, std::int32_t oldState, int level);
  void LogRunFinished(std::int32_t st, int level);

  std::int32_t state_ = 0;
  std::int32_t previousState_ = 0;
  int arc_ = -1;
  bool quiet_ = false;  // inner work of an action that writes no lines of its own

 private:
  Protocol& protocol_;
  int id_;
  std::int32_t indentBase_ = 0;
  bool loggingEnabled_;
  AutomatonObserver* observer_ = nullptr;
};

}  // namespace vantrel
