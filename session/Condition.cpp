/*
 * Compiles the text of a condition into a postfix program and evaluates that program on a
 * Simulator. The parser descends from Or through And to Unary and appends an operator after its
 * operands, so precedence and parentheses survive only as the order of the nodes. Holds runs the
 * nodes over a stack of truth values and asks Value for the number behind each term. Words such as
 * "open" become integers during parsing, so evaluation compares integers only.
 */
#include "session/Condition.h"

#include <charconv>
#include <string>

#include "automata/ArcTables.h"

namespace vantrel::session {

namespace {

// Bounds the recursion of the parser as well as the stack in Holds, which gets 4 * 64 + 8 = 264
// places. The message in Unary spells the number out and must change with it.
constexpr int kMaxNesting = 64;
constexpr std::string_view kTermList =
    "A0, A1, A2, floor, doorsF, doors, indicator, calls, elsewhere, upF, downF, cabinF, waiting, "
    "riding";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// '-' belongs to a value because state names are written with it. It also means that "-5" is read
// as one word and quoted whole in the error.
bool IsValueChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '_'; }

// A state's name as a condition writes it: blanks become '-'.
std::string Written(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == ' ') c = '-';
  return out;
}

// The doors of a floor as a condition names them.
constexpr std::string_view kDoorWords[] = {"closed", "open", "ajar"};
// The index of a word is the number kept in the node. The order here must therefore match the
// shaft's indicator values, and the order of the door words the 0, 1 and 2 that Value returns for
// doors.
constexpr std::string_view kIndicatorWords[] = {"neutral", "up", "down"};

}  // namespace

// Reads text_ from left to right with i_ as the position and appends nodes to out_. Each parsing
// method returns false once an error is set, and its callers pass that straight up. After a
// failure out_ may hold part of a program, which Parse throws away.
class StateCondition::Parser {
 public:
  Parser(std::string_view text, std::vector<Node>& out) : text_(text), out_(out) {}

  // Returns the error, so nullopt means success.
  std::optional<std::string> Run() {
    Blanks();
    if (i_ == text_.size()) return std::string("an empty condition");
    if (!Or(0)) return error_;
    Blanks();
    // Or stops at the first character it cannot use, so anything left is an error: "calls)" has a
    // stray parenthesis, "calls riding" lacks an operator. The comma makes Fail set error_ before
    // it is returned.
    if (i_ < text_.size())
      return Fail(text_[i_] == ')' ? "a \")\" without its \"(\"" : "expected & or | here"), error_;
    return std::nullopt;
  }

 private:
  // Each operand is a whole And, which is why & binds tighter: "calls | riding & waiting" becomes
  // calls, riding, waiting, and, or. Repeated operators group from the left.
  bool Or(int depth) {
    if (!And(depth)) return false;
    for (Blanks(); i_ < text_.size() && text_[i_] == '|'; Blanks()) {
      ++i_;
      if (!And(depth)) return false;
      out_.push_back(Node{Op::kOr});
    }
    return true;
  }

  bool And(int depth) {
    if (!Unary(depth)) return false;
    for (Blanks(); i_ < text_.size() && text_[i_] == '&'; Blanks()) {
      ++i_;
      if (!Unary(depth)) return false;
      out_.push_back(Node{Op::kAnd});
    }
    return true;
  }

  bool Unary(int depth) {
    Blanks();
    if (i_ == text_.size()) return Fail("expected a term at the end");
    // Only "!" and "(" go a level deeper, so at depth 64 a plain term is still accepted while
    // another of these is refused.
    if ((text_[i_] == '!' || text_[i_] == '(') && depth >= kMaxNesting)
      return Fail("conditions nest at most 64 deep");
    if (text_[i_] == '!') {
      ++i_;
      if (!Unary(depth + 1)) return false;
      // Unary has read a whole comparison by now, so "!calls>0" negates "calls>0" and not just
      // "calls".
      out_.push_back(Node{Op::kNot});
      return true;
    }
    if (text_[i_] == '(') {
      const std::size_t open = i_++;
      if (!Or(depth + 1)) return false;
      Blanks();
      if (i_ == text_.size() || text_[i_] != ')') {
        // Moves back so that the error points at the unclosed parenthesis and not at the place
        // where the search ended.
        i_ = open;
        return Fail("this \"(\" has no \")\"");
      }
      ++i_;
      return true;
    }
    return TermNode();
  }

  // Splits a term into letters and the digits after them: "doors3" gives the name "doors" and the
  // digits "3". Which names may, must or must not have a digit is decided per name below.
  bool TermNode() {
    const std::size_t start = i_;
    while (i_ < text_.size() && IsLetter(text_[i_])) ++i_;
    const std::string_view name = text_.substr(start, i_ - start);
    const std::size_t digitsAt = i_;
    while (i_ < text_.size() && IsDigit(text_[i_])) ++i_;
    const std::string_view digits = text_.substr(digitsAt, i_ - digitsAt);
    const std::string_view whole = text_.substr(start, i_ - start);
    if (whole.empty()) {
      i_ = start;
      return Fail("expected a term (" + std::string(kTermList) + ")");
    }
    Node n;
    // -1 stands for no digit. It lies below every allowed range, so a missing floor fails the same
    // test as a wrong one.
    int number = -1;
    if (!digits.empty()) {
      if (digits.size() > 1)
        number = 99;  // no term takes a number of two digits
      else
        number = digits[0] - '0';
    }
    auto wrong = [&](const std::string& why) {
      i_ = start;
      return Fail(std::string(whole) + ": " + why);
    };
    auto needFloor = [&](int lo, int hi) {
      if (number < lo || number > hi)
        return wrong("the floor after " + std::string(name) + " is " + std::to_string(lo) + ".." +
                     std::to_string(hi));
      n.floor = static_cast<std::uint8_t>(number);
      return true;
    };
    if (name == "A") {
      if (number < 0 || number > 2) return wrong("the automata are A0, A1 and A2");
      // Relies on kA0, kA1 and kA2 standing next to each other in this order in Term; Choices and
      // Named reverse the step to find the state table.
      n.term = static_cast<Term>(static_cast<int>(Term::kA0) + number);
    } else if (name == "doors") {
      // Without a digit the floor is looked up at each evaluation, since the floor counter changes
      // as the model runs.
      n.term = Term::kDoors;
      if (number < 0)
        n.floor = kCounterFloor;
      else if (!needFloor(0, 4))
        return false;
    } else if (name == "up" || name == "down" || name == "cabin") {
      n.term = name == "up" ? Term::kUp : name == "down" ? Term::kDown : Term::kCabin;
      const bool ok = name == "up"     ? needFloor(0, 3)
                      : name == "down" ? needFloor(1, 4)
                                       : needFloor(0, 4);
      if (!ok) return false;
    } else {
      struct Plain {
        std::string_view name;
        Term term;
      };
      constexpr Plain kPlain[] = {{"floor", Term::kFloor},     {"indicator", Term::kIndicator},
                                  {"calls", Term::kCalls},     {"elsewhere", Term::kElsewhere},
                                  {"waiting", Term::kWaiting}, {"riding", Term::kRiding}};
      const Plain* found = nullptr;
      for (const Plain& p : kPlain)
        if (p.name == name) found = &p;
      // A known name with a digit, such as "calls3", is refused as well, because these terms have
      // no floor.
      if (!found || number >= 0)
        return wrong("no such term; the terms are " + std::string(kTermList));
      n.term = found->term;
    }
    return Comparison(n, whole);
  }

  // The comparison after a term, and its value; a number term alone means "not 0".
  bool Comparison(Node& n, std::string_view term) {
    Blanks();
    const std::size_t at = i_;
    auto has = [&](std::string_view op) { return text_.substr(i_, op.size()) == op; };
    bool found = true;
    // The operators of two characters are tried first. Otherwise "<=" would match "<" and leave
    // "=" where the value should begin.
    if (has("!=")) {
      n.compare = Compare::kNe, i_ += 2;
    } else if (has("<=")) {
      n.compare = Compare::kLe, i_ += 2;
    } else if (has(">=")) {
      n.compare = Compare::kGe, i_ += 2;
    } else if (has("=")) {
      n.compare = Compare::kEq, i_ += 1;
    } else if (has("<")) {
      n.compare = Compare::kLt, i_ += 1;
    } else if (has(">")) {
      n.compare = Compare::kGt, i_ += 1;
    } else {
      found = false;
    }
    const bool named = n.term == Term::kA0 || n.term == Term::kA1 || n.term == Term::kA2 ||
                       n.term == Term::kDoors || n.term == Term::kIndicator;
    if (!found) {
      // The short form "not 0" is for numbers only: for a named term 0 is a state like the others,
      // so a value has to be written.
      if (named) {
        i_ = at;
        return Fail(std::string(term) + " needs = or != and a value (" + Choices(n) + ")");
      }
      n.compare = Compare::kNe;
      n.value = 0;
      out_.push_back(n);
      return true;
    }
    if (named && n.compare != Compare::kEq && n.compare != Compare::kNe) {
      i_ = at;
      return Fail(std::string(term) + " takes = or != only");
    }
    Blanks();
    const std::size_t valueAt = i_;
    while (i_ < text_.size() && IsValueChar(text_[i_])) ++i_;
    const std::string_view word = text_.substr(valueAt, i_ - valueAt);
    if (word.empty()) {
      i_ = valueAt;
      return Fail("expected a value for " + std::string(term));
    }
    auto badValue = [&](const std::string& why) {
      i_ = valueAt;
      return Fail(why);
    };
    bool number = true;
    for (char c : word) number = number && IsDigit(c);
    if (named) {
      const std::optional<int> v = Named(n, word);
      if (!v)
        return badValue(std::string(term) + " has no value \"" + std::string(word) + "\" (" +
                        Choices(n) + ")");
      n.value = *v;
    } else {
      // from_chars stops at the first character that is not a digit and still succeeds, so "12ab"
      // would pass as 12 without the check in number. The upper limit refuses 4294967296.
      std::uint64_t v = 0;
      const auto res = std::from_chars(word.data(), word.data() + word.size(), v);
      if (!number || res.ec != std::errc() || v > 4294967295u)
        return badValue(std::string(term) +
                        " is compared with a whole number 0..4294967295, not \"" +
                        std::string(word) + "\"");
      if (n.term == Term::kFloor && v > 4)
        return badValue("the floor is 0..4, not " + std::string(word));
      n.value = static_cast<std::int64_t>(v);
    }
    out_.push_back(n);
    return true;
  }

  // What a named term's values are, for a message.
  static std::string Choices(const Node& n) {
    std::string out;
    auto add = [&out](std::string_view w) {
      if (!out.empty()) out += ", ";
      out += w;
    };
    if (n.term == Term::kDoors) {
      for (auto w : kDoorWords) add(w);
    } else if (n.term == Term::kIndicator) {
      for (auto w : kIndicatorWords) add(w);
    } else {
      for (const StateInfo& s :
           TableOf(static_cast<int>(n.term) - static_cast<int>(Term::kA0)).states)
        add(Written(s.name));
      out += ", or 0..4";
    }
    return out;
  }

  // An automaton's state may be given by digit or by name, doors and indicator by word only. For a
  // name the result is the state's own number, not its place in the table.
  static std::optional<int> Named(const Node& n, std::string_view word) {
    if (n.term == Term::kDoors) {
      for (int i = 0; i < 3; ++i)
        if (word == kDoorWords[i]) return i;
      return std::nullopt;
    }
    if (n.term == Term::kIndicator) {
      for (int i = 0; i < 3; ++i)
        if (word == kIndicatorWords[i]) return i;
      return std::nullopt;
    }
    if (word.size() == 1 && word[0] >= '0' && word[0] <= '4') return word[0] - '0';
    for (const StateInfo& s :
         TableOf(static_cast<int>(n.term) - static_cast<int>(Term::kA0)).states)
      if (Written(s.name) == word) return s.number;
    return std::nullopt;
  }

  void Blanks() {
    while (i_ < text_.size() && (text_[i_] == ' ' || text_[i_] == '\t')) ++i_;
  }

  // Keeps the first error and ignores later ones. Positions count from 1, so callers set i_ to the
  // place to blame before calling. It returns false so that they can return its result directly.
  bool Fail(const std::string& what) {
    if (!error_) error_ = what + " at character " + std::to_string(i_ + 1);
    return false;
  }

  std::string_view text_;
  std::vector<Node>& out_;
  std::size_t i_ = 0;
  std::optional<std::string> error_;
};

// On failure the reason goes to *error when error is not null; on success *error is left
// untouched. The condition keeps its own copy of the text and its nodes hold no views, so the
// caller's text need not outlive the call.
std::optional<StateCondition> StateCondition::Parse(std::string_view text, std::string* error) {
  StateCondition c;
  c.text_ = std::string(text);
  Parser parser(text, c.program_);
  if (auto why = parser.Run()) {
    if (error) *error = *why;
    return std::nullopt;
  }
  return c;
}

// Gives the present number behind a term; lit buttons and waiting cabin calls count as 1, others
// as 0.
std::int64_t StateCondition::Value(const Node& n, const Simulator& sim) const {
  const ShaftState& sh = sim.shaft();
  const std::int32_t f = sh.floorCounter;
  switch (n.term) {
    case Term::kA0:
      return sim.A0().state();
    case Term::kA1:
      return sim.A0().A1().state();
    case Term::kA2:
      return sim.A0().A2().state();
    case Term::kFloor:
      return f;
    case Term::kDoors: {
      const int g = n.floor == kCounterFloor ? f : n.floor;
      // -1 equals none of the door values, so for such a counter "doors=open" is false and
      // "doors!=open" is true.
      if (g < kBottomFloor || g > kTopFloor) return -1;  // a counter outside the shaft
      const double d = sh.doorOpening[g];
      // Only exactly 0.0 is closed and exactly 1.0 is open; an opening of 0.5 gives 2, ajar.
      return d == 0.0 ? 0 : d == 1.0 ? 1 : 2;
    }
    case Term::kIndicator:
      return sh.indicator;
    case Term::kCalls:
    case Term::kElsewhere: {
      std::int64_t count = 0;
      for (int g = kBottomFloor; g <= kTopFloor; ++g) {
        if (n.term == Term::kElsewhere && g == f) continue;
        // A floor counts once for each kind of call, so one with its up button lit and a cabin
        // call waiting adds 2.
        count += (sh.callStore[UpCall(g)] != 0) + (sh.callStore[DownCall(g)] != 0) +
                 (sh.callStore[CabinCall(g)] != 0);
      }
      return count;
    }
    case Term::kUp:
      return sh.callStore[UpCall(n.floor)] != 0;
    case Term::kDown:
      return sh.callStore[DownCall(n.floor)] != 0;
    case Term::kCabin:
      return sh.callStore[CabinCall(n.floor)] != 0;
    case Term::kWaiting: {
      std::int64_t count = 0;
      for (int g = kBottomFloor; g <= kTopFloor; ++g)
        count += static_cast<std::int64_t>(sim.floorQueue(g).Count());
      return count;
    }
    case Term::kRiding:
      return static_cast<std::int64_t>(sim.cabinList().Count());
  }
  return 0;
}

bool StateCondition::Holds(const Simulator& sim) const {
  // The program is postfix: a stack of truth values. Each level of nesting holds at most two
  // of them (the left sides of an | and an &), so the limit on nesting bounds it.
  bool stack[4 * kMaxNesting + 8];
  std::size_t top = 0;
  for (const Node& n : program_) {
    switch (n.op) {
      case Op::kTerm: {
        const std::int64_t v = Value(n, sim);
        bool r = false;
        switch (n.compare) {
          case Compare::kEq:
            r = v == n.value;
            break;
          case Compare::kNe:
            r = v != n.value;
            break;
          case Compare::kLt:
            r = v < n.value;
            break;
          case Compare::kGt:
            r = v > n.value;
            break;
          case Compare::kLe:
            r = v <= n.value;
            break;
          case Compare::kGe:
            r = v >= n.value;
            break;
        }
        stack[top++] = r;
        break;
      }
      case Op::kNot:
        stack[top - 1] = !stack[top - 1];
        break;
      case Op::kAnd:
        // The right operand stays readable at stack[top] after the pop. Both sides have been
        // evaluated by then, as there is no short circuit.
        --top;
        stack[top - 1] = stack[top - 1] && stack[top];
        break;
      case Op::kOr:
        --top;
        stack[top - 1] = stack[top - 1] || stack[top];
        break;
    }
  }
  // A parsed program leaves exactly one value. A condition that was never parsed has no nodes and
  // does not hold.
  return top == 1 && stack[0];
}

}  // namespace vantrel::session
