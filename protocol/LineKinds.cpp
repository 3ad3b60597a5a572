#include "protocol/LineKinds.h"

#include <cstring>

#include "protocol/Cp1251.h"

namespace vantrel {

namespace {

// "Автомат A" in code page 1251: the start of every automaton's run line.
constexpr Fmt kRunLineStart = MakeFmt("Автомат A");

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The automaton 0..2 a run line names, or -1 when the text is not a run line.
int RunLineAutomaton(std::string_view rest) {
  std::string_view start = kRunLineStart.View();
  if (!StartsWith(rest, start) || rest.size() < start.size() + 1) return -1;
  char digit = rest[start.size()];
  if (digit < '0' || digit > '2') return -1;
  if (rest.size() > start.size() + 1 && rest[start.size() + 1] != ' ') return -1;
  return digit - '0';
}

// Predicates and actions are named x... and z....
bool IsPredicateOrAction(std::string_view rest) {
  return !rest.empty() && (rest[0] == 'x' || rest[0] == 'z');
}

}  // namespace

LineKind ClassifyLine(std::string_view line, NestedState& nested) {
  std::size_t spaces = 0;
  while (spaces < line.size() && spaces <= kNestedIndent + kNoteLevel && line[spaces] == ' ')
    ++spaces;
  std::string_view rest = line.substr(spaces);
  switch (spaces) {
    case kMainWindowIndent:
      return StartsWith(rest, ">>>>>") || StartsWith(rest, "<<<<<") ? LineKind::kStep
                                                                    : LineKind::kOther;
    case kControllerIndent:
      if (StartsWith(rest, "** ")) return LineKind::kEvent;
      if (RunLineAutomaton(rest) == 0) {
        nested = 0;  // a controller run line: no nested frame is open at its level
        return LineKind::kA0;
      }
      return LineKind::kOther;
    case kNestedIndent: {  // also the controller's predicates and actions
      int a = RunLineAutomaton(rest);
      if (a == 1 || a == 2) {
        nested = static_cast<NestedState>(a);
        return a == 1 ? LineKind::kA1 : LineKind::kA2;
      }
      return a < 0 && IsPredicateOrAction(rest) ? LineKind::kA0 : LineKind::kOther;
    }
    case kNestedIndent + kNoteLevel:
      if (!IsPredicateOrAction(rest)) return LineKind::kOther;
      if (nested == 1) return LineKind::kA1;
      if (nested == 2) return LineKind::kA2;
      return LineKind::kOther;
    default:
      return LineKind::kOther;
  }
}

}  // namespace vantrel
