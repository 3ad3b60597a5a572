/*
 * Records steps in two buffers: OnLine and OnRun fill one while the readers see the other, the
 * last completed step. When a run of automaton 0 is reported, the buffers change roles and the
 * counter that views compare goes up.
 */
#include "app/insight/StepTrace.h"

namespace vantrel::insight {

void StepTrace::OnLine(int automaton, const Fmt& text, std::initializer_list<FmtArg> args) {
  Step& s = Building();
  const std::size_t offset = s.text.Size();
  s.text.AppendLine(0, text, args);
  // The 2 is the CR LF: a line that added 32 bytes is stored with length 30.
  s.lines.push_back({automaton, offset, s.text.Size() - offset - 2});
}

void StepTrace::OnRun(int automaton, std::int32_t event, std::int32_t from, std::int32_t to,
                      int arc) {
  Building().runs.push_back({automaton, event, from, to, arc});
  // The controller is only ever run on its own, once per step (or per reset); its run ends last.
  if (automaton == 0) {
    done_ = 1 - done_;
    // After the swap Building() is the older step, so its contents go, not those just completed.
    Building().Clear();
    ++completed_;
  }
}

std::string_view StepTrace::LineBytes(std::size_t i) const {
  const Line& l = Done().lines[i];
  return Done().text.Bytes().substr(l.offset, l.length);
}

// When the automaton ran several times in the step, the last run's arc is returned.
int StepTrace::ArcOf(int automaton) const {
  int arc = -1;
  for (const Run& r : Done().runs)
    if (r.automaton == automaton) arc = r.arc;
  return arc;
}

bool StepTrace::Ran(int automaton) const {
  for (const Run& r : Done().runs)
    if (r.automaton == automaton) return true;
  return false;
}

void StepTrace::Clear() {
  steps_[0].Clear();
  steps_[1].Clear();
  // Clearing counts as a change too, so that views notice it.
  ++completed_;
}

}  // namespace vantrel::insight
