// What the three automata did in the last step: every predicate asked and action performed, as
// its protocol line reads, and every run with the arc it took. It records whether or not the
// protocol is written, so the States window can always explain the last step.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "automata/Automaton.h"
#include "protocol/Protocol.h"

namespace vantrel::insight {

class StepTrace final : public AutomatonObserver {
 public:
  struct Run {
    int automaton;
    std::int32_t event;
    std::int32_t from;
    std::int32_t to;
    int arc;  // index into TableOf(automaton).arcs, -1 for none
  };

  StepTrace() = default;
  StepTrace(const StepTrace&) = delete;
  StepTrace& operator=(const StepTrace&) = delete;

  void OnLine(int automaton, const Fmt& text, std::initializer_list<FmtArg> args) override;
  void OnRun(int automaton, std::int32_t event, std::int32_t from, std::int32_t to,
             int arc) override;

  // The last completed step: a controller run and the nested runs it made.
  std::size_t LineCount() const { return Done().lines.size(); }
  int LineAutomaton(std::size_t i) const { return Done().lines[i].automaton; }
  std::string_view LineBytes(std::size_t i) const;  // code page 1251, no indent, no CR LF
  const std::vector<Run>& Runs() const { return Done().runs; }
  // The arc the automaton took in the last step; -1 when it did not run or took none.
  int ArcOf(int automaton) const;
  bool Ran(int automaton) const;
  // Counts completed steps; a view compares it to know whether it is up to date.
  std::uint64_t Completed() const { return completed_; }
  // Forgets everything recorded, the step in progress included.
  void Clear();

 private:
  struct Line {
    int automaton;
    std::size_t offset;
    std::size_t length;
  };
  struct Step {
    Protocol text;  // the lines one after another, each with CR LF
    std::vector<Line> lines;
    std::vector<Run> runs;
    void Clear() {
      text.Clear();
      lines.clear();
      runs.clear();
    }
  };
  const Step& Done() const { return steps_[done_]; }
  Step& Building() { return steps_[1 - done_]; }

  Step steps_[2];
  int done_ = 0;
  std::uint64_t completed_ = 0;
};

}  // namespace vantrel::insight
