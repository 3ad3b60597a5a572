/*
 * Turns the text of a breakpoint into a condition, tests the enabled breakpoints after each
 * simulated step, and keeps enough history to recount hits when the position moves back.
 * ParseBreakpoint strips the suffixes and leaves the rest to ParseCondition;
 * BreakpointSet::AfterStep then calls Holds and stores the step numbers as spans. The counters are
 * derived from those spans, so cutting the history must be followed by a recount. HitIndex
 * separately records arcs, entered states and state changes, and so answers for past steps without
 * running them again. Both histories rely on steps arriving in rising order.
 */
#include "session/Breakpoints.h"

#include <regex.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "automata/ArcTables.h"
#include "automata/AutomatonA0.h"
#include "protocol/Messages.h"
#include "protocol/Translate.h"
#include "session/Condition.h"

namespace vantrel::session {

namespace {

// A parser registered in place of the condition language; none by default.
StateConditionParser& Registered() {
  // This one object is shared by SetStateConditionParser and ReadState, with no lock around it, so
  // a parser must not be set on one thread while another is parsing.
  static StateConditionParser parser;
  return parser;
}

// The condition language of session/Condition.h.
std::optional<StateTest> ParseStateCondition(std::string_view text, std::string* error) {
  std::optional<StateCondition> c = StateCondition::Parse(text, error);
  if (!c) return std::nullopt;
  // The parsed condition is moved into the lambda, so the test owns it and does not depend on this
  // function's local.
  return StateTest([c = std::move(*c)](const Simulator& sim) { return c.Holds(sim); });
}

// Every predicate and action message, by automaton.
struct Named {
  int automaton;
  const Fmt* text;
};
// Holds compares messages by address, so the entries must point to the very objects that the trace
// reports. A message left out of this table cannot be named in a breakpoint: ReadNoted would find
// no text for it and refuse the condition.
const Named kNoted[] = {
    {0, &msg::a0::x1_0},     {0, &msg::a0::x2_0},     {0, &msg::a0::x2_1}, {0, &msg::a0::x3_0},
    {0, &msg::a0::x3_1Up},   {0, &msg::a0::x3_1Down}, {0, &msg::a0::x5_0}, {0, &msg::a0::z1_0},
    {0, &msg::a0::z1_1},     {0, &msg::a0::z1_2},     {0, &msg::a0::z2_0}, {0, &msg::a0::z2_1},
    {0, &msg::a0::z3_0},     {0, &msg::a0::z3_1},     {0, &msg::a0::z3_2}, {0, &msg::a0::z4_0},
    {0, &msg::a0::z5_0},     {0, &msg::a0::z5_1},     {0, &msg::a0::z5_2}, {1, &msg::a1::x1_1},
    {1, &msg::a1::x1_2},     {1, &msg::a1::x2_1},     {1, &msg::a1::x2_2}, {1, &msg::a1::x3_0},
    {1, &msg::a1::z1_0},     {1, &msg::a1::z1_1},     {1, &msg::a1::z1_2}, {1, &msg::a1::z2_1Up},
    {1, &msg::a1::z2_1Down}, {1, &msg::a1::z3_0},     {2, &msg::a2::x1_0}, {2, &msg::a2::x1_1},
    {2, &msg::a2::x1_2},     {2, &msg::a2::x2_0},     {2, &msg::a2::z1_0}, {2, &msg::a2::z1_1},
    {2, &msg::a2::z1_2},     {2, &msg::a2::z2_0},
};

// The name a message starts with: "x2_1" of "x2_1: ...", "z4_0" of "z4_0(%d): ...".
std::string_view NameOf(const Fmt& f) {
  const std::string_view v = f.View();
  // With neither character present, find_first_of gives npos and the whole text is the name.
  return v.substr(0, v.find_first_of(":("));
}

// Any number other than 0 and 1 ends up at A2, so callers have to pass a checked automaton number.
std::int32_t StateOf(const Simulator& sim, int automaton) {
  switch (automaton) {
    case 0:
      return sim.A0().state();
    case 1:
      return sim.A0().A1().state();
    default:
      return sim.A0().A2().state();
  }
}

// Accepts a text only if the whole of it is a number that fits an int: "12a", " 12" and "+12" all
// give nothing, and so does an overflow. "-1" is accepted, so callers check the range themselves.
std::optional<int> Int(std::string_view t) {
  int v = 0;
  if (t.empty()) return std::nullopt;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

// Returns a view into the caller's buffer, so the result lives no longer than that text. Line
// breaks are not trimmed.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// "A0".."A2" as 0..2.
std::optional<int> AutomatonOf(std::string_view t) {
  if (t.size() == 2 && t[0] == 'A' && t[1] >= '0' && t[1] <= '2') return t[1] - '0';
  return std::nullopt;
}

// Takes a state by number or by name, and the name also with hyphens for its blanks. The hyphens
// matter for a bare `A2=...`, because ParseCondition sends a text with a blank in it to the
// condition language instead. `error` must not be null; ParseCondition sees to that.
std::optional<int> StateNamed(int automaton, std::string_view t, std::string* error) {
  const AutomatonTable& table = TableOf(automaton);
  // A number that is no state of this automaton is not tried as a name; it goes straight to the
  // error.
  if (auto n = Int(t)) {
    for (const StateInfo& s : table.states)
      if (s.number == *n) return *n;
  } else {
    for (const StateInfo& s : table.states) {
      std::string name(s.name);
      std::replace(name.begin(), name.end(), ' ', '-');
      if (t == s.name || t == name) return s.number;
    }
  }
  // The message lists the states in the hyphenated form, which can be typed back in any kind of
  // condition.
  std::string known;
  for (const StateInfo& s : table.states) {
    std::string name(s.name);
    std::replace(name.begin(), name.end(), ' ', '-');
    known += (known.empty() ? "" : ", ") + std::to_string(s.number) + " " + name;
  }
  *error = "A" + std::to_string(automaton) + " has no state \"" + std::string(t) +
           "\" (its states: " + known + ")";
  return std::nullopt;
}

// `A2=open`: the automaton and its state.
bool ReadStateOf(std::string_view t, Condition& c, std::string* error) {
  const std::size_t eq = t.find('=');
  // Without '=' the substr takes the whole text, which is valid, and the test of `eq` below then
  // refuses it. Both sides are trimmed, so `enter A2 = open` is read too.
  const auto a = AutomatonOf(Trim(t.substr(0, eq)));
  if (eq == std::string_view::npos || !a) {
    *error = "expected AUTOMATON=STATE (as A2=open), not \"" + std::string(t) + "\"";
    return false;
  }
  c.automaton = *a;
  const auto s = StateNamed(*a, Trim(t.substr(eq + 1)), error);
  if (!s) return false;
  c.state = *s;
  return true;
}

// Fills in either c.arc or the pair c.from and c.to. Holds and HitIndex look at c.arc first and
// use the pair only while c.arc is negative.
bool ReadArc(std::string_view t, Condition& c, std::string* error) {
  t = Trim(t);
  const std::size_t blank = t.find_first_of(" \t");
  const auto a = AutomatonOf(t.substr(0, blank));
  if (blank == std::string_view::npos || !a) {
    *error = "expected arc A0 FROM->TO or arc A0 INDEX, not \"arc " + std::string(t) + "\"";
    return false;
  }
  c.automaton = *a;
  const std::string_view rest = Trim(t.substr(blank));
  // The position in this list is the arc's number, the same one that the trace's runs carry and
  // that HitIndex uses for its lists.
  const auto arcs = TableOf(*a).arcs;
  if (rest.find("->") == std::string_view::npos) {
    const auto n = Int(rest);
    if (!n || *n < 0 || static_cast<std::size_t>(*n) >= arcs.size()) {
      *error = "A" + std::to_string(*a) + "'s arcs are 0.." + std::to_string(arcs.size() - 1) +
               ", not \"" + std::string(rest) + "\"";
      return false;
    }
    c.arc = *n;
    return true;
  }
  const std::size_t arrow = rest.find("->");
  if (arrow == std::string_view::npos) {
    *error = "expected FROM->TO or INDEX after arc A" + std::to_string(*a) + ", not \"" +
             std::string(rest) + "\"";
    return false;
  }
  const auto from = StateNamed(*a, Trim(rest.substr(0, arrow)), error);
  if (!from) return false;
  const auto to = StateNamed(*a, Trim(rest.substr(arrow + 2)), error);
  if (!to) return false;
  // Both states may exist without an arc between them; such a condition could never hold, so it is
  // refused here. More than one arc may join the same two states, and the condition then covers
  // them all.
  bool any = false;
  for (const ArcInfo& arc : arcs) any = any || (arc.from == *from && arc.to == *to);
  if (!any) {
    *error = "A" + std::to_string(*a) + " has no arc " + std::to_string(*from) + "->" +
             std::to_string(*to);
    return false;
  }
  c.from = *from;
  c.to = *to;
  return true;
}

// `x2_1=1`, `A1.x2_1=0`, `z4_0`, `A2.z1_1`.
bool ReadNoted(std::string_view t, Condition& c, std::string* error) {
  std::string_view name = t;
  // `A1.x2_1=0` sets the automaton to 1 and leaves "x2_1=0" as the name. Without the prefix
  // c.automaton keeps its initial value, and a negative one means any automaton.
  if (t.size() > 3 && t[2] == '.' && AutomatonOf(t.substr(0, 2))) {
    c.automaton = t[1] - '0';
    name = t.substr(3);
  }
  const std::size_t eq = name.find('=');
  // The first letter alone decides: x makes a predicate, which must have a value, and anything
  // else is taken as an action, which must not.
  const bool predicate = !name.empty() && name[0] == 'x';
  if (predicate) {
    const auto v = eq == std::string_view::npos ? std::nullopt : Int(Trim(name.substr(eq + 1)));
    if (!v || (*v != 0 && *v != 1)) {
      *error =
          "a predicate is given with its value, 0 or 1 (as x2_1=1), not \"" + std::string(t) + "\"";
      return false;
    }
    c.kind = Condition::Kind::kPredicate;
    c.value = *v;
    name = Trim(name.substr(0, eq));
  } else {
    if (eq != std::string_view::npos) {
      *error = "an action takes no value: \"" + std::string(t) + "\"";
      return false;
    }
    c.kind = Condition::Kind::kAction;
  }
  // A name can belong to several messages, as x2_1 does in A0 and in A1, so they are all collected
  // and the condition holds when any one of them is noted.
  for (const Named& n : kNoted)
    if ((c.automaton < 0 || c.automaton == n.automaton) && NameOf(*n.text) == name)
      c.texts.push_back(n.text);
  if (c.texts.empty()) {
    *error = "no automaton " + std::string(predicate ? "asks" : "performs") + " \"" +
             std::string(name) + "\"" +
             (c.automaton >= 0 ? " (in A" + std::to_string(c.automaton) + ")" : "");
    return false;
  }
  return true;
}

// `text WORD` / `english WORD`: WORD bare or "quoted", its escapes \" and \\ undone.
bool ReadText(std::string_view t, bool english, Condition& c, std::string* error) {
  t = Trim(t);
  std::string word;
  if (!t.empty() && t.front() == '"') {
    std::size_t i = 1;
    for (; i < t.size() && t[i] != '"'; ++i) {
      if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) ++i;
      word.push_back(t[i]);
    }
    // The closing quote has to be the last character. This refuses text after the quote, and also
    // an unclosed quote, where i has run to t.size().
    if (i + 1 != t.size()) {
      *error = "a text's quoted word ends the condition: \"" + std::string(t) + "\"";
      return false;
    }
  } else {
    word = std::string(t);
  }
  if (word.empty()) {
    *error = std::string(english ? "english" : "text") + " needs a word to find";
    return false;
  }
  c.kind = Condition::Kind::kText;
  c.english = english;
  // The size test keeps a single "/" a plain word, since there it would be both the opening and
  // the closing slash.
  const bool regex = word.size() >= 2 && word.front() == '/' && word.back() == '/';
  if (regex) word = word.substr(1, word.size() - 2);
  // A `text` pattern is compared with the protocol's own bytes, so it must be in code page 1251
  // like them. An `english` pattern is compared with the translated line and stays as typed.
  if (english) {
    c.pattern = word;
  } else if (!Utf8ToCp1251(word, c.pattern)) {
    *error = "the text \"" + word + "\" holds characters code page 1251 does not have";
    return false;
  }
  if (regex) {
    std::string why;
    c.regex = CompileRegex(c.pattern, &why);
    if (!c.regex) {
      *error = "bad regular expression /" + word + "/: " + why;
      return false;
    }
  }
  return true;
}

// A registered parser replaces the built-in language entirely; there is no second try with the
// other one.
bool ReadState(std::string_view t, Condition& c, std::string* error) {
  c.kind = Condition::Kind::kState;
  const StateConditionParser& registered = Registered();
  auto test = registered ? registered(t, error) : ParseStateCondition(t, error);
  // Two failures are told apart from success here: no result at all, and a result holding an empty
  // function, which could not be called later.
  if (!test || !*test) {
    // Keeps the parser's own message if it gave one. This works because ParseCondition clears the
    // error before any reader runs.
    if (error->empty()) *error = "unknown condition \"" + std::string(t) + "\"";
    return false;
  }
  c.test = std::move(*test);
  return true;
}

}  // namespace

// Returns null and the reason if the pattern does not compile. The deleter knows the real type, so
// holders need only shared_ptr<void>, and copies of a condition share one compiled expression.
std::shared_ptr<void> CompileRegex(const std::string& pattern, std::string* error) {
  auto* re = new regex_t;
  // REG_NOSUB suits Found, which asks only whether there is a match and passes no array for
  // positions.
  const int rc = regcomp(re, pattern.c_str(), REG_EXTENDED | REG_NOSUB);
  if (rc != 0) {
    char why[128];
    regerror(rc, re, why, sizeof why);
    // Only the memory is released here: regfree is for an expression that regcomp has accepted.
    // The reason must be read before this, as regerror uses `re`.
    delete re;
    if (error) *error = why;
    return nullptr;
  }
  return std::shared_ptr<void>(re, [](void* p) {
    regfree(static_cast<regex_t*>(p));
    delete static_cast<regex_t*>(p);
  });
}

namespace {

// A blank must follow the word, so "entering" is not taken for `enter`, and the bare word "enter"
// is not either. The strict size test also keeps t[word.size()] in range.
bool StartsWithWord(std::string_view t, std::string_view word) {
  return t.size() > word.size() && t.substr(0, word.size()) == word &&
         (t[word.size()] == ' ' || t[word.size()] == '\t');
}

bool Found(const Condition& c, std::string_view text) {
  if (c.regex) {
    // The line copied into a buffer of this thread's, reused from line to line: a regex reads a
    // string to its end, and the protocol's lines have none of their own.
    thread_local std::string line;
    line.assign(text);
    return regexec(static_cast<const regex_t*>(c.regex.get()), line.c_str(), 0, nullptr, 0) == 0;
  }
  return text.find(c.pattern) != std::string_view::npos;
}

}  // namespace

// Affects conditions parsed from now on; those already parsed keep their test. An empty parser
// brings the built-in language back.
void SetStateConditionParser(StateConditionParser parser) { Registered() = std::move(parser); }

// Picks the reader by the first word, then by shape, and the order matters: the keywords come
// first, then the short forms, and what is left goes to the condition language. On failure nothing
// is returned and the error is set.
std::optional<Condition> ParseCondition(std::string_view text, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  error->clear();
  const std::string_view t = Trim(text);
  Condition c;
  // The trimmed text is what identifies a breakpoint later: Set, Remove and Reorder all compare
  // it.
  c.text = std::string(t);
  bool ok;
  if (t.empty()) {
    *error = "a condition is needed";
    ok = false;
  } else if (StartsWithWord(t, "enter")) {
    c.kind = Condition::Kind::kEnter;
    ok = ReadStateOf(Trim(t.substr(5)), c, error);
  } else if (StartsWithWord(t, "arc")) {
    c.kind = Condition::Kind::kArc;
    ok = ReadArc(t.substr(3), c, error);
  } else if (StartsWithWord(t, "text")) {
    ok = ReadText(t.substr(4), false, c, error);
  } else if (StartsWithWord(t, "english")) {
    ok = ReadText(t.substr(7), true, c, error);
  } else if (StartsWithWord(t, "state")) {
    ok = ReadState(Trim(t.substr(5)), c, error);
  } else if (AutomatonOf(t.substr(0, 2)) && t.size() > 2 && t[2] == '=' &&
             t.find_first_of(" \t&|!<>") == std::string_view::npos) {
    // Only a bare `A2=open` becomes kIn, the kind whose past steps HitIndex can find. With an
    // operator or a blank, or after `state`, the same test becomes kState, for which the index has
    // no answer.
    c.kind = Condition::Kind::kIn;
    ok = ReadStateOf(t, c, error);
  } else if ((t[0] == 'x' || t[0] == 'z' ||
              (t.size() > 3 && t[2] == '.' && AutomatonOf(t.substr(0, 2)))) &&
             t.find_first_of(" \t&|!<>") == std::string_view::npos) {
    ok = ReadNoted(t, c, error);
  } else {
    ok = ReadState(t, c, error);
  }
  if (!ok) return std::nullopt;
  return c;
}

bool LineMatches(const Condition& c, std::string_view line) {
  if (!c.english) return Found(c, line);
  std::string english;
  // The translation is made anew for each line, so an `english` condition costs more than a `text`
  // one.
  AppendEnglishLine(line, english);
  return Found(c, english);
}

// Judges the step just made: kIn and kState look at the simulator as it stands now, the other
// kinds at what was noted during the step.
bool Holds(const Condition& c, const StepView& step) {
  switch (c.kind) {
    case Condition::Kind::kIn:
      return StateOf(step.sim, c.automaton) == c.state;
    case Condition::Kind::kEnter:
      // An arc that leads back to its own state is not an entry. HitIndex::Record applies the same
      // rule, and the two must agree, or live hits and looked-up ones would differ.
      for (const StepTrace::Run& r : step.trace.runs())
        if (r.automaton == c.automaton && r.to == c.state && r.from != c.state) return true;
      return false;
    case Condition::Kind::kArc:
      // A run with a negative arc took none, so it cannot match, not even by its pair of states.
      for (const StepTrace::Run& r : step.trace.runs())
        if (r.automaton == c.automaton && r.arc >= 0 &&
            (c.arc >= 0 ? r.arc == c.arc : (r.from == c.from && r.to == c.to)))
          return true;
      return false;
    case Condition::Kind::kPredicate:
    case Condition::Kind::kAction:
      for (const StepTrace::Line& l : step.trace.lines()) {
        if (c.kind == Condition::Kind::kPredicate && l.value != c.value) continue;
        // Compares addresses, not characters: the trace holds pointers to the same message objects
        // as kNoted.
        for (const Fmt* f : c.texts)
          if (f == l.text) return true;
      }
      return false;
    case Condition::Kind::kText: {
      // Without the step's text there is no way to tell, and the answer is no; AfterStep notes
      // such a step as blind.
      if (!step.seen) return false;
      // A plain pattern can be searched for in the whole block at once. A regular expression or a
      // translation needs single lines, so that ^ and $ mean the ends of a line.
      if (!c.english && !c.regex) return step.lines.find(c.pattern) != std::string_view::npos;
      std::string_view rest = step.lines;
      while (!rest.empty()) {
        // A last line without a line break gives npos: substr then takes all that is left, and the
        // loop ends after testing it.
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        if (LineMatches(c, line)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
      }
      return false;
    }
    case Condition::Kind::kState:
      return c.test && c.test(step.sim);
  }
  return false;
}

// Writes the suffixes in the order ParseBreakpoint strips them from the end, for example "x2_1=1
// every 5 off".
std::string Breakpoint::Text() const {
  std::string t = condition.text;
  if (every != 1) t += " every " + std::to_string(every);
  if (!enabled) t += " off";
  return t;
}

std::optional<Breakpoint> ParseBreakpoint(std::string_view text, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  Breakpoint b;
  std::string_view t = Trim(text);
  // Gives an empty word when the text has no blank, so a lone "off" is read as a condition and not
  // as a suffix with nothing before it.
  auto lastWord = [&t]() -> std::string_view {
    const std::size_t blank = t.find_last_of(" \t");
    return blank == std::string_view::npos ? std::string_view{} : t.substr(blank + 1);
  };
  auto dropLast = [&t](std::size_t n) { t = Trim(t.substr(0, t.size() - n)); };
  if (lastWord() == "off") {
    b.enabled = false;
    dropLast(3);
  }
  // The number is a suffix only after " every"; in `text 5` it stays part of the condition. Quotes
  // protect a text that looks like one: in `text "lift every 3"` the last word is 3" and not a
  // number.
  if (const std::string_view n = lastWord(); !n.empty() && Int(n)) {
    const std::string_view before = Trim(t.substr(0, t.size() - n.size()));
    if (before.size() > 6 && before.substr(before.size() - 6) == " every") {
      const int every = *Int(n);
      if (every < 1) {
        *error = "every takes a number from 1, not " + std::string(n);
        return std::nullopt;
      }
      b.every = static_cast<std::uint32_t>(every);
      t = Trim(before.substr(0, before.size() - 6));
    }
  }
  auto c = ParseCondition(t, error);
  if (!c) return std::nullopt;
  b.condition = std::move(*c);
  return b;
}

// Ranges must come in order of their beginning, since only the last span is looked at. With [3,5]
// stored, adding [6,8] makes [3,8]; adding [10,12] then starts a new span whose `before` is 6, the
// number of steps in the spans ahead of it.
void StepSpans::AddRange(std::uint32_t begin, std::uint32_t end) {
  if (end < begin) return;
  if (!spans_.empty() && spans_.back().end + 1 >= begin) {
    Span& last = spans_.back();
    last.end = std::max(last.end, end);
    return;
  }
  const std::uint64_t before =
      spans_.empty() ? 0 : spans_.back().before + (spans_.back().end - spans_.back().begin + 1);
  spans_.push_back({begin, end, before});
}

// Drops or shortens spans at the end only, so the `before` of those that remain is still right.
void StepSpans::CutAfter(std::uint32_t k) {
  while (!spans_.empty() && spans_.back().begin > k) spans_.pop_back();
  if (!spans_.empty() && spans_.back().end > k) spans_.back().end = k;
}

std::uint64_t StepSpans::UpTo(std::uint32_t k) const {
  // The last span beginning at or before k.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), k,
                             [](std::uint32_t v, const Span& s) { return v < s.begin; });
  if (it == spans_.begin()) return 0;
  --it;
  // With [3,8] and [10,12] stored, UpTo(11) is 6 + (11 - 10 + 1) = 8, and UpTo(9) stops at the
  // first span's end and gives 6.
  return it->before + (std::min(it->end, k) - it->begin + 1);
}

// The latest span that began by `now` decides. A span covers from `since` up to but not including
// offAt: with 5 and 9 the breakpoint is on at 8 and off at 9.
bool Breakpoint::OnAt(std::uint32_t now) const {
  for (std::size_t i = spans.size(); i-- > 0;)
    if (spans[i].since <= now) return spans[i].offAt > now;
  return false;
}

// Counts only within the latest span begun by `now`, so turning a breakpoint on again starts from
// zero. With no such span both counters stay zero.
void Breakpoint::CountAt(std::uint32_t now) {
  hits = blindSteps = 0;
  for (std::size_t i = spans.size(); i-- > 0;) {
    if (spans[i].since > now) continue;
    const std::uint32_t upTo = std::min(now, spans[i].offAt);
    hits = held.Count(spans[i].since, upTo);
    blindSteps = blind.Count(spans[i].since, upTo);
    return;
  }
}

void Breakpoint::CutAfter(std::uint32_t k) {
  held.CutAfter(k);
  blind.CutAfter(k);
  while (!spans.empty() && spans.back().since > k) spans.pop_back();
  // Turned off after k: the history no longer holds that.
  if (!spans.empty() && spans.back().offAt > k) spans.back().offAt = kNever;
}

// Adds a breakpoint, or changes the one with the same condition text, so "x2_1=1 every 3" and
// "x2_1=1 off" are about the same one. A filled `refill` gives the index of a breakpoint and the
// step after which its hits are not recorded yet. If the text cannot be read, the list and
// `refill` are left as they were.
bool BreakpointSet::Set(std::string_view text, std::uint32_t now, std::string* error,
                        std::optional<Refill>* refill) {
  auto b = ParseBreakpoint(text, error);
  if (!b) return false;
  std::optional<Refill> ignored;
  if (!refill) refill = &ignored;
  refill->reset();
  for (std::size_t i = 0; i < list_.size(); ++i) {
    Breakpoint& old = list_[i];
    if (old.condition.text != b->condition.text) continue;
    while (!old.spans.empty() && old.spans.back().since > now) old.spans.pop_back();
    // Spans beginning after `now` are already gone, so the last span is the one OnAt judges, and
    // the branches below may change it through back().
    const bool wasOn = old.OnAt(now);
    if (wasOn && !b->enabled) {
      old.spans.back().offAt = now;
    } else if (wasOn && old.spans.back().offAt != Breakpoint::kNever) {
      // It was turned off later: it stays on, and counts what it did not see then.
      *refill = Refill{i, old.spans.back().offAt};
      old.spans.back().offAt = Breakpoint::kNever;
    } else if (!wasOn && b->enabled) {
      // The new span starts at `now`, yet the history may already reach further; the refill covers
      // those later steps.
      old.spans.push_back({now, Breakpoint::kNever});
      *refill = Refill{i, now};
    }
    old.enabled = b->enabled;
    old.every = b->every;
    old.CountAt(now);
    return true;
  }
  // A breakpoint added in the off state gets a span that ends where it begins, so OnAt finds it
  // off at once.
  b->spans.push_back({now, b->enabled ? Breakpoint::kNever : now});
  // Must come before push_back: the list's size is still the index the new breakpoint is about to
  // get.
  if (b->enabled) *refill = Refill{list_.size(), now};
  list_.push_back(std::move(*b));
  return true;
}

// Breakpoints not named in `order` get the rank order.size() and go to the end, and the stable
// sort keeps them in their present order. With order b, a the list a, c, b becomes b, a, c.
void BreakpointSet::Reorder(const std::vector<std::string>& order) {
  auto rank = [&order](const Breakpoint& b) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), b.condition.text) -
                                    order.begin());
  };
  std::stable_sort(list_.begin(), list_.end(),
                   [&rank](const Breakpoint& x, const Breakpoint& y) { return rank(x) < rank(y); });
}

void BreakpointSet::CountAt(std::uint32_t now) {
  for (Breakpoint& b : list_) b.CountAt(now);
}

void BreakpointSet::CutAfter(std::uint32_t k) {
  for (Breakpoint& b : list_) {
    b.CutAfter(k);
    // The counters still include the steps just cut off, so they are derived again as of k.
    b.CountAt(k);
  }
}

// Begins a new history at `first`: the breakpoints and their on or off state remain, while their
// recorded steps and counts go.
void BreakpointSet::Restart(std::uint32_t first) {
  for (Breakpoint& b : list_) {
    b.spans.assign(1, {first, b.enabled ? Breakpoint::kNever : first});
    b.held.Clear();
    b.blind.Clear();
    b.CountAt(first);
  }
}

// Expects the condition alone: with " every 3" or " off" behind it the text matches nothing.
// Removal moves the later breakpoints down by one, so indexes obtained earlier are no longer
// valid.
bool BreakpointSet::Remove(std::string_view condition) {
  const std::string_view t = Trim(condition);
  const auto it = std::find_if(list_.begin(), list_.end(),
                               [t](const Breakpoint& b) { return b.condition.text == t; });
  if (it == list_.end()) return false;
  list_.erase(it);
  return true;
}

bool BreakpointSet::RemoveAll() {
  const bool any = !list_.empty();
  list_.clear();
  return any;
}

// Predicates and actions are the kinds that Holds tests against the trace's lines.
bool BreakpointSet::NeedLines() const {
  for (const Breakpoint& b : list_)
    if (b.enabled && (b.condition.kind == Condition::Kind::kPredicate ||
                      b.condition.kind == Condition::Kind::kAction))
      return true;
  return false;
}

bool BreakpointSet::NeedText() const {
  for (const Breakpoint& b : list_)
    if (b.enabled && b.condition.kind == Condition::Kind::kText) return true;
  return false;
}

bool BreakpointSet::AnyEnabled() const {
  for (const Breakpoint& b : list_)
    if (b.enabled) return true;
  return false;
}

// Call it once a step with rising k, as the spans need that order. Returns the index of the first
// breakpoint in the list that asks for a stop.
std::optional<std::size_t> BreakpointSet::AfterStep(const StepView& step, std::uint32_t k) {
  std::optional<std::size_t> stop;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    Breakpoint& b = list_[i];
    if (!b.enabled) continue;
    // Holds will say no for this step, so it is noted as unseen; otherwise the hit count would
    // look complete when it is not.
    if (b.condition.kind == Condition::Kind::kText && !step.seen) {
      b.blind.Add(k);
      ++b.blindSteps;
    }
    if (!Holds(b.condition, step)) continue;
    b.held.Add(k);
    ++b.hits;
    // With every = 3 this stops at hits 3, 6 and 9. The loop goes on after a stop is found, so
    // that the breakpoints further down count this step as well.
    if (!stop && b.hits % b.every == 0) stop = i;
  }
  return stop;
}

// Must run before Record, which drops arcs and entries that have no list yet. The state at `first`
// becomes the first change, so a state is known from the start.
void HitIndex::Begin(std::uint32_t first, const Simulator& sim) {
  first_ = first;
  for (int a = 0; a < 3; ++a) {
    arcs_[a].assign(TableOf(a).arcs.size(), {});
    enters_[a].assign(TableOf(a).states.size(), {});
    states_[a].assign(1, {first, StateOf(sim, a)});
  }
}

// With [4,6] stored, 7 extends it to [4,7] and 9 opens a new span. The same k again changes
// nothing, so an arc taken twice in one step counts once.
void HitIndex::Add(std::vector<Span>& spans, std::uint32_t k) {
  if (!spans.empty() && spans.back().end + 1 >= k) {
    spans.back().end = std::max(spans.back().end, k);
    return;
  }
  spans.push_back({k, k});
}

void HitIndex::Record(std::uint32_t k, const StepTrace& trace, const Simulator& sim) {
  for (const StepTrace::Run& r : trace.runs()) {
    // A negative automaton becomes a huge value in this cast, so the one test below catches both
    // ends of the range.
    const auto a = static_cast<std::size_t>(r.automaton);
    if (a >= 3) continue;
    if (r.arc >= 0 && static_cast<std::size_t>(r.arc) < arcs_[a].size())
      Add(arcs_[a][static_cast<std::size_t>(r.arc)], k);
    if (r.from != r.to && r.to >= 0 && static_cast<std::size_t>(r.to) < enters_[a].size())
      Add(enters_[a][static_cast<std::size_t>(r.to)], k);
  }
  for (int a = 0; a < 3; ++a) {
    const std::int32_t s = StateOf(sim, a);
    // Only changes are stored, so a state held for a long time takes one entry however many steps
    // pass.
    if (states_[a].empty() || states_[a].back().state != s) states_[a].push_back({k, s});
  }
}

void HitIndex::CutAfter(std::uint32_t k) {
  auto cut = [k](std::vector<Span>& spans) {
    while (!spans.empty() && spans.back().begin > k) spans.pop_back();
    if (!spans.empty() && spans.back().end > k) spans.back().end = k;
  };
  // The first change of each automaton is never removed, so the state at the beginning stays known
  // even after a cut at first_.
  for (int a = 0; a < 3; ++a) {
    for (auto& s : arcs_[a]) cut(s);
    for (auto& s : enters_[a]) cut(s);
    while (states_[a].size() > 1 && states_[a].back().step > k) states_[a].pop_back();
  }
}

std::optional<std::uint32_t> HitIndex::Before(const std::vector<Span>& spans,
                                              std::uint32_t before) {
  // The last span beginning before `before`.
  auto it = std::lower_bound(spans.begin(), spans.end(), before,
                             [](const Span& s, std::uint32_t b) { return s.begin < b; });
  if (it == spans.begin()) return std::nullopt;
  --it;
  // With [4,7] and [10,12], `before` 11 gives min(12, 10) = 10, and `before` 10 gives 7, because
  // the second span does not begin earlier than that.
  return std::min(it->end, before - 1);
}

// Finds the latest step before `before` at which the condition held. Nothing is returned when
// there is none, but also for kinds this index does not keep.
std::optional<std::uint32_t> HitIndex::Previous(const Condition& c, std::uint32_t before) const {
  // The first step that can be recorded is first_ + 1, so there has to be room for one between
  // first_ and `before`.
  if (c.automaton < 0 || c.automaton > 2 || before <= first_ + 1) return std::nullopt;
  const auto a = static_cast<std::size_t>(c.automaton);
  switch (c.kind) {
    case Condition::Kind::kEnter:
      if (static_cast<std::size_t>(c.state) >= enters_[a].size()) return std::nullopt;
      return Before(enters_[a][static_cast<std::size_t>(c.state)], before);
    case Condition::Kind::kArc: {
      std::optional<std::uint32_t> best;
      const auto arcs = TableOf(c.automaton).arcs;
      for (std::size_t i = 0; i < arcs_[a].size(); ++i) {
        const bool wanted = c.arc >= 0 ? static_cast<int>(i) == c.arc
                                       : (arcs[i].from == c.from && arcs[i].to == c.to);
        if (!wanted) continue;
        // Several arcs may join the same two states, each with its own list, so the latest step
        // among them is taken.
        if (auto k = Before(arcs_[a][i], before); k && (!best || *k > *best)) best = k;
      }
      return best;
    }
    case Condition::Kind::kIn: {
      // The states after the steps, as changes: entry i holds from its step to the next one's.
      const std::vector<Change>& s = states_[a];
      const std::uint32_t last = before - 1;
      auto it = std::upper_bound(s.begin(), s.end(), last,
                                 [](std::uint32_t k, const Change& ch) { return k < ch.step; });
      // Entry i - 1 is the one in force at `last`. With A from 0, B from 5 and A from 9, asking
      // for A before 8 starts at B, moves `end` to 4 and finds A there, so the answer is 4.
      std::size_t i = static_cast<std::size_t>(it - s.begin());
      std::uint32_t end = last;
      while (i-- > 0) {
        if (s[i].state == c.state) {
          // Step first_ itself ran no step of this history.
          return end > first_ ? std::optional<std::uint32_t>(end) : std::nullopt;
        }
        // This entry already reaches back to the first recorded step, so nothing earlier can
        // qualify.
        if (s[i].step <= first_ + 1) return std::nullopt;
        end = s[i].step - 1;
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Adds to `out` the steps after `after` and up to `upTo` at which the condition held. For kinds
// the index does not keep, `out` stays unchanged, which looks the same as no hits.
void HitIndex::Steps(const Condition& c, std::uint32_t after, std::uint32_t upTo,
                     StepSpans& out) const {
  if (c.automaton < 0 || c.automaton > 2) return;
  after = std::max(after, first_);
  if (upTo <= after) return;
  const auto a = static_cast<std::size_t>(c.automaton);
  // The spans of the wanted lists within (after, upTo], in order.
  std::vector<Span> found;
  auto take = [&](const std::vector<Span>& spans) {
    // The spans of one list do not overlap, so they are in order of their ends too and can be
    // searched by end.
    auto it = std::lower_bound(spans.begin(), spans.end(), after + 1,
                               [](const Span& s, std::uint32_t k) { return s.end < k; });
    for (; it != spans.end() && it->begin <= upTo; ++it)
      found.push_back({std::max(it->begin, after + 1), std::min(it->end, upTo)});
  };
  switch (c.kind) {
    case Condition::Kind::kEnter:
      if (static_cast<std::size_t>(c.state) < enters_[a].size())
        take(enters_[a][static_cast<std::size_t>(c.state)]);
      break;
    case Condition::Kind::kArc: {
      const auto arcs = TableOf(c.automaton).arcs;
      for (std::size_t i = 0; i < arcs_[a].size(); ++i)
        if (c.arc >= 0 ? static_cast<int>(i) == c.arc
                       : (arcs[i].from == c.from && arcs[i].to == c.to))
          take(arcs_[a][i]);
      break;
    }
    case Condition::Kind::kIn: {
      // Entry i holds from its step up to the step before the next entry's.
      const std::vector<Change>& s = states_[a];
      for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i].state != c.state) continue;
        const std::uint32_t begin = std::max(s[i].step, after + 1);
        // The last entry has no successor and so holds up to `upTo`. With A from 0, B from 5 and A
        // from 9, asking for A after 2 and up to 10 gives [3,4] and [9,10].
        const std::uint32_t end = i + 1 < s.size() ? std::min(s[i + 1].step - 1, upTo) : upTo;
        if (begin <= end) found.push_back({begin, end});
      }
      break;
    }
    default:
      return;
  }
  // The lists of several arcs were taken one after another, while AddRange needs rising
  // beginnings; it then merges what touches or overlaps. For the same reason `out` must not
  // already hold later spans.
  std::sort(found.begin(), found.end(),
            [](const Span& x, const Span& y) { return x.begin < y.begin; });
  for (const Span& sp : found) out.AddRange(sp.begin, sp.end);
}

// Counts the steps, not the single runs, in which the arc was taken, after `after` and up to
// `through`. With [4,7] and [10,12], after 5 and through 10, that is 2 + 1 = 3.
std::uint32_t HitIndex::Taken(int automaton, int arc, std::uint32_t through,
                              std::uint32_t after) const {
  if (automaton < 0 || automaton > 2 || arc < 0 || through <= after) return 0;
  const auto& arcs = arcs_[static_cast<std::size_t>(automaton)];
  if (static_cast<std::size_t>(arc) >= arcs.size()) return 0;
  const std::vector<Span>& spans = arcs[static_cast<std::size_t>(arc)];
  // The first span that ends after `after`.
  auto it = std::upper_bound(spans.begin(), spans.end(), after,
                             [](std::uint32_t k, const Span& s) { return k < s.end; });
  std::uint32_t n = 0;
  for (; it != spans.end() && it->begin <= through; ++it)
    n += std::min(it->end, through) - std::max(it->begin, after + 1) + 1;
  return n;
}

// Uses capacity, not size, since that is what the span and change buffers really occupy.
std::size_t HitIndex::HeapBytes() const {
  std::size_t n = 0;
  for (int a = 0; a < 3; ++a) {
    for (const auto& s : arcs_[a]) n += s.capacity() * sizeof(Span);
    for (const auto& s : enters_[a]) n += s.capacity() * sizeof(Span);
    n += states_[a].capacity() * sizeof(Change);
  }
  return n;
}

}  // namespace vantrel::session
