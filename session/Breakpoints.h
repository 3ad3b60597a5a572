// Breakpoints: conditions checked after every step, from what the automata did in it (their runs
// and the predicates and actions they noted) and, for a text condition, from the protocol lines
// the step wrote. A session holds one set of them and an index of where states were entered and
// arcs taken, so that the previous hit of a state or arc breakpoint is found without replaying.
//
// The condition words (UTF-8, as a scenario line holds them):
//   A2=reopening, A0=2          the automaton is in the state after the step (name or number)
//   enter A2=reopening          the automaton entered the state in the step (from another one)
//   arc A0 3->1, arc A0 5       the automaton took an arc: from->to (numbers or names), or its
//                               index in its table (automata/ArcTables.h)
//   x2_1=1, A1.x2_1=0           a predicate returned the value (any automaton, or the one named)
//   z4_0, A2.z1_1               an action was performed
//   text WORD, english WORD     a protocol line of the step holds WORD (Russian, or its English
//                               rendering); a WORD written /.../ is a POSIX extended regex
//   state EXPR                  a condition over the model's state, read by the parser the
//                               program registers (SetStateConditionParser); a text that is none
//                               of the above goes to that parser too
// A breakpoint is a condition followed by `every N` (stop on every N-th hit) and `off` (kept,
// but not checked), both optional.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automata/Automaton.h"
#include "model/Simulator.h"

namespace vantrel::session {

// What the automata did in the last step, as they did it; every call goes on to `forward`. The
// controller runs once per step and its run ends last, so the next line or run after it begins
// the next step's trace.
class StepTrace final : public AutomatonObserver {
 public:
  struct Run {
    int automaton;
    std::int32_t from;
    std::int32_t to;
    int arc;
  };
  struct Line {
    int automaton;
    const Fmt* text;
    std::int32_t value;  // a predicate's value; 0 for an action
  };
  void SetForward(AutomatonObserver* forward) { forward_ = forward; }
  AutomatonObserver* forward() const { return forward_; }
  // Whether predicate and action lines are kept (the runs always are).
  void KeepLines(bool keep) { keepLines_ = keep; }

  void OnLine(int automaton, const Fmt& text, std::initializer_list<FmtArg> args) override {
    if (ended_) Begin();
    if (keepLines_)
      lines_.push_back(
          {automaton, &text, args.size() ? static_cast<std::int32_t>(args.begin()->number) : 0});
    if (forward_) forward_->OnLine(automaton, text, args);
  }
  void OnRun(int automaton, std::int32_t event, std::int32_t from, std::int32_t to,
             int arc) override {
    if (ended_) Begin();
    runs_.push_back({automaton, from, to, arc});
    ended_ = automaton == 0;
    if (forward_) forward_->OnRun(automaton, event, from, to, arc);
  }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<Line>& lines() const { return lines_; }

 private:
  void Begin() {
    runs_.clear();
    lines_.clear();
    ended_ = false;
  }
  AutomatonObserver* forward_ = nullptr;
  std::vector<Run> runs_;
  std::vector<Line> lines_;
  bool keepLines_ = false;
  bool ended_ = false;
};

// A condition over the model's state, and the parser that makes one from text: the condition
// language of session/Condition.h (`floor=4 & A2=open`) unless another is registered (an
// empty one gives the language back).
using StateTest = std::function<bool(const Simulator&)>;
using StateConditionParser =
    std::function<std::optional<StateTest>(std::string_view text, std::string* error)>;
void SetStateConditionParser(StateConditionParser parser);

struct Condition {
  enum class Kind : std::uint8_t { kIn, kEnter, kArc, kPredicate, kAction, kText, kState };
  Kind kind = Kind::kIn;
  int automaton = -1;  // -1: any (a predicate or action not qualified)
  int state = 0;       // in, enter
  int arc = -1;        // arc by index; -1: by from and to
  int from = -1;
  int to = -1;
  std::vector<const Fmt*> texts;  // predicate, action: every message of that name
  std::int32_t value = 0;         // predicate
  std::string pattern;            // text: code page 1251 bytes, or the English in ASCII
  bool english = false;
  std::shared_ptr<void> regex;  // text: the compiled regex_t when the word was /.../
  StateTest test;               // state
  std::string text;             // as written

  // Whether its hits are found in the session's index, without a replay.
  bool Indexed() const { return kind == Kind::kIn || kind == Kind::kEnter || kind == Kind::kArc; }
};

// The condition written in text; nothing, with the fault in *error, when it is not one.
std::optional<Condition> ParseCondition(std::string_view text, std::string* error);

// One step as a condition sees it.
struct StepView {
  const StepTrace& trace;
  const Simulator& sim;
  std::string_view lines;  // the protocol lines the step wrote, after the previous step's end
  bool seen = true;        // false when they were not written ("Write log" off, store full)
};
// Whether the condition held at the step. A text condition that cannot see holds nowhere.
bool Holds(const Condition& c, const StepView& step);
// Whether one protocol line (no CR LF) matches a text condition.
bool LineMatches(const Condition& c, std::string_view line);
// A compiled POSIX extended regex of the pattern, or null with the reason. A thread that
// matches many lines compiles its own: one compiled regex serialises the threads that share it.
std::shared_ptr<void> CompileRegex(const std::string& pattern, std::string* error);

// Steps in increasing order, kept as spans of consecutive ones, each with the count of the
// steps before it, so that the steps in a range are counted without going through them.
class StepSpans {
 public:
  // Adds step k, later than every step held.
  void Add(std::uint32_t k) { AddRange(k, k); }
  // Adds steps begin..end (inclusive), none earlier than the last step held.
  void AddRange(std::uint32_t begin, std::uint32_t end);
  // Drops the steps after k.
  void CutAfter(std::uint32_t k);
  void Clear() { spans_.clear(); }
  // How many lie in (after, upTo].
  std::uint64_t Count(std::uint32_t after, std::uint32_t upTo) const {
    return upTo > after ? UpTo(upTo) - UpTo(after) : 0;
  }
  std::size_t HeapBytes() const { return spans_.capacity() * sizeof(Span); }

 private:
  struct Span {
    std::uint32_t begin;
    std::uint32_t end;     // inclusive
    std::uint64_t before;  // steps held in the spans before this one
  };
  // How many lie at or before k.
  std::uint64_t UpTo(std::uint32_t k) const;
  std::vector<Span> spans_;
};

// A breakpoint's hit count is a function of the moment shown: the steps at which it held, up
// to the moment, in the span of time it was on that holds the moment. Each span begins where it
// was set or turned on (or the model reset) and ends where it was turned off. `held` has every
// step at which it held in its spans, up to the latest step the history holds, so a move in
// time recounts them without a replay.
struct Breakpoint {
  static constexpr std::uint32_t kNever = UINT32_MAX;
  struct Span {
    std::uint32_t since;  // counts the steps after this one
    std::uint32_t offAt;  // and none after this one (kNever while on)
  };
  Condition condition;
  bool enabled = true;
  std::uint32_t every = 1;  // stops on every N-th hit
  std::vector<Span> spans;  // in time order
  StepSpans held;
  StepSpans blind;  // steps a text breakpoint could not see
  // The counts at the moment shown.
  std::uint64_t hits = 0;
  std::uint64_t blindSteps = 0;
  // Whether it counts the step after moment `now`, by its spans.
  bool OnAt(std::uint32_t now) const;
  // The counts at moment `now`.
  void CountAt(std::uint32_t now);
  // Forgets its spans after moment k: the history holds nothing after it.
  void CutAfter(std::uint32_t k);
  // The condition's text with its modifiers, as a `break` line writes it.
  std::string Text() const;
};

// A breakpoint written as `COND [every N] [off]`.
std::optional<Breakpoint> ParseBreakpoint(std::string_view text, std::string* error);

class BreakpointSet {
 public:
  // Adds the breakpoint at moment `now`, or changes the one with the same condition: its
  // count stays, but stops at `now` when it is turned off, and begins anew at `now` when it is
  // turned on. Set at an earlier moment, its spans after `now` go: it stands from here on as
  // set. When it counts steps after `now` that the history may already hold, *refill says
  // which one and after which step its held steps are to be found again.
  struct Refill {
    std::size_t breakpoint;
    std::uint32_t after;
  };
  bool Set(std::string_view text, std::uint32_t now, std::string* error,
           std::optional<Refill>* refill = nullptr);
  // Removes the one with this condition text; false when there is none.
  bool Remove(std::string_view condition);
  bool RemoveAll();
  std::size_t size() const { return list_.size(); }
  const Breakpoint& at(std::size_t i) const { return list_[i]; }
  Breakpoint& at(std::size_t i) { return list_[i]; }
  const std::vector<Breakpoint>& list() const { return list_; }
  // Whether any enabled one reads predicate and action lines, or the protocol's text.
  bool NeedLines() const;
  bool NeedText() const;
  bool AnyEnabled() const;
  // After step k, the latest: counts the hits of the enabled ones; the first whose hit is one
  // to stop on.
  std::optional<std::size_t> AfterStep(const StepView& step, std::uint32_t k);
  // The counts at moment `now`.
  void CountAt(std::uint32_t now);
  // The history keeps no step after k.
  void CutAfter(std::uint32_t k);
  // The model was reset: every count begins anew at step `first`.
  void Restart(std::uint32_t first);
  // Puts the breakpoints in the order of these condition texts (any other keeps its place
  // after them).
  void Reorder(const std::vector<std::string>& order);

 private:
  std::vector<Breakpoint> list_;
};

// Where each automaton entered each state and took each arc, and its state after each step,
// for the steps run at the latest moment of a history.
class HitIndex {
 public:
  // The history begins at step `first`, the automata standing in these states.
  void Begin(std::uint32_t first, const Simulator& sim);
  // Step k ran (the model's time is now k).
  void Record(std::uint32_t k, const StepTrace& trace, const Simulator& sim);
  // Drops everything after step k.
  void CutAfter(std::uint32_t k);
  // The latest step after `first` and before `before` at which an indexed condition held.
  std::optional<std::uint32_t> Previous(const Condition& c, std::uint32_t before) const;
  // Adds to `out` the steps in (after, upTo] at which an indexed condition held; upTo no later
  // than the latest step recorded.
  void Steps(const Condition& c, std::uint32_t after, std::uint32_t upTo, StepSpans& out) const;
  // The steps after `after` and up to `through` in which the automaton took the arc (its
  // index in its table); a view that follows the moment shown adds the steps since it looked.
  std::uint32_t Taken(int automaton, int arc, std::uint32_t through, std::uint32_t after = 0) const;
  std::size_t HeapBytes() const;

 private:
  struct Span {
    std::uint32_t begin;
    std::uint32_t end;  // inclusive
  };
  struct Change {
    std::uint32_t step;
    std::int32_t state;
  };
  static void Add(std::vector<Span>& spans, std::uint32_t k);
  static std::optional<std::uint32_t> Before(const std::vector<Span>& spans, std::uint32_t before);
  std::uint32_t first_ = 1;
  std::vector<std::vector<Span>> arcs_[3];
  std::vector<std::vector<Span>> enters_[3];
  std::vector<Change> states_[3];
};

}  // namespace vantrel::session
