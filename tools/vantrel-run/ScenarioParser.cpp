/*
 * Turns the text of a scenario into checked commands, one line at a time. Each line is split into
 * words, the words become one Command, and that command is followed through a running model of the
 * history before the callback receives it. Words are views into the caller's text, so that text
 * must stay alive until the parse returns. Errors travel upward as an optional string in which
 * nullopt means success, and the line number is put in front only at the outermost level.
 */
#include "tools/vantrel-run/ScenarioParser.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "automata/Timeouts.h"
#include "model/Human.h"
#include "protocol/Cp1251.h"

namespace vantrel::scenario {

namespace {

constexpr std::size_t kShownCharacters = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A word is a view into its line: quoted words have no escapes, so nothing is copied.
struct Word {
  std::string_view text;
  // Keeps "" apart from no word at all, and lets the parser refuse quoted keywords and numbers or
  // take a quoted * as a literal name.
  bool quoted = false;
};

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts every byte that does not continue a character, so the two bytes C3 A9 count as 1. The
// count is right only for valid UTF-8, which is checked before a line is split.
std::size_t CodePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += IsUtf8Continuation(c) ? 0 : 1;
  return n;
}

std::string Quoted(std::string_view word) { return "\"" + Shown(word) + "\""; }

// Splits a line into words; '#' outside a quoted word starts a comment.
std::optional<std::string> SplitWords(std::string_view line, std::vector<Word>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Word w;
    if (c == '"') {
      // For "ab" at i = 0, close is 3, the text is the 2 bytes from 1, and reading goes on at 4.
      // An empty pair of quotes still gives a word, of length 0.
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::string("unterminated quoted word");
      w.text = line.substr(i + 1, close - i - 1);
      w.quoted = true;
      i = close + 1;
      // Without this check "a"b would silently become two words. A # may follow directly, since it
      // starts a comment.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
        return std::string("a quoted word must be followed by a blank");
    } else {
      // The first character is already known to be no blank, quote or #, so the word has at least
      // one byte and the outer loop moves on. A quote further in is an ordinary character: a"b is
      // one word.
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '#') ++end;
      w.text = line.substr(i, end - i);
      i = end;
    }
    words.push_back(w);
  }
  return std::nullopt;
}

// Reads the arguments of one line and keeps the first error. It refers to the caller's words and
// does not check indexes, so the number of words must be tested before Number is called.
class LineParser {
 public:
  explicit LineParser(const std::vector<Word>& words) : words_(words) {}

  // A whole decimal number within lo..hi; what names the value in a message.
  std::optional<std::uint64_t> Number(std::size_t index, std::uint64_t lo, std::uint64_t hi,
                                      std::string_view what) {
    std::string_view t = words_[index].text;
    bool digits = !t.empty() && !words_[index].quoted;
    // from_chars stops at the first character that is no digit, so without this test 12x would
    // pass as 12. Signs are refused too.
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits) return Fail("malformed number " + Quoted(t) + " for " + std::string(what));
    std::uint64_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    // On overflow from_chars leaves v at 0, which would pass where lo is 0; the error code has to
    // be tested as well as the range.
    if (res.ec != std::errc() || v < lo || v > hi)
      return Fail(std::string(what) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) +
                  ", not " + Shown(t));
    return v;
  }

  std::nullopt_t Fail(std::string message) {
    // Later checks may still run after a failure, so the first message is kept: a human line with
    // a bad name and a bad floor reports the name.
    if (!error) error = std::move(message);
    return std::nullopt;
  }

  std::optional<std::string> error;

 private:
  const std::vector<Word>& words_;
};

std::optional<bool> OnOff(const Word& w) {
  if (w.quoted) return std::nullopt;
  if (w.text == "on") return true;
  if (w.text == "off") return false;
  return std::nullopt;
}

// Needs at least one word and a freshly reset cmd, because arguments left out keep their defaults.
// After an error cmd may be partly filled and must not be used.
std::optional<std::string> ParseCommand(const std::vector<Word>& words, Command& cmd) {
  const std::string_view name = words[0].text;
  const std::size_t args = words.size() - 1;
  LineParser p(words);
  // Counts the words after the command name. A true result is what makes the indexes used by the
  // following Number calls valid.
  auto arity = [&](std::size_t lo, std::size_t hi) -> bool {
    if (args >= lo && args <= hi) return true;
    std::string want =
        lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    p.Fail(std::string(name) + " takes " + want + (hi == 1 && lo == 1 ? " word" : " words") +
           ", not " + std::to_string(args));
    return false;
  };
  if (words[0].quoted) return std::string("a command cannot be quoted");

  if (name == "step") {
    cmd.kind = Kind::kStep;
    if (arity(0, 1) && args == 1)
      if (auto n = p.Number(1, 1, 4294967295u, "the step count"))
        cmd.count = static_cast<std::uint32_t>(*n);
  } else if (name == "reset" || name == "human-cancel" || name == "clear" || name == "state" ||
             name == "stats") {
    // The last arm catches whatever is not named, so a name added to the condition above needs its
    // own arm here or it becomes a human-cancel.
    cmd.kind = name == "reset"   ? Kind::kReset
               : name == "clear" ? Kind::kClear
               : name == "state" ? Kind::kState
               : name == "stats" ? Kind::kStats
                                 : Kind::kHumanCancel;
    // The result can be dropped: a failure is already stored in p and returned at the end.
    arity(0, 0);
  } else if (name == "call") {
    cmd.kind = Kind::kCall;
    if (arity(2, 2)) {
      const std::string_view dir = words[1].text;
      if (words[1].quoted || (dir != "up" && dir != "down")) {
        p.Fail("call takes up or down, not " + Quoted(dir));
      } else {
        cmd.flag = dir == "up";
        // The direction picks the range, so the flag is set first. Nobody can call up from 4 or
        // down from 0: call up 4 is refused, call down 4 is accepted.
        if (auto f = cmd.flag ? p.Number(2, 0, 3, "an up call's floor")
                              : p.Number(2, 1, 4, "a down call's floor"))
          cmd.floor = static_cast<int>(*f);
      }
    }
  } else if (name == "cabin") {
    cmd.kind = Kind::kCabin;
    if (arity(1, 1))
      if (auto f = p.Number(1, 0, 4, "the floor")) cmd.floor = static_cast<int>(*f);
  } else if (name == "human") {
    cmd.kind = Kind::kHuman;
    if (arity(4, 5)) {
      const Word& n = words[1];
      // Every character becomes one byte of the name, and one takes at most four bytes of UTF-8,
      // so a longer word is refused without converting it.
      constexpr std::size_t kMaxName = 20;
      if (!n.quoted && n.text == "*") {
        cmd.keepName = true;
      } else if (n.text.size() > 4 * kMaxName) {
        p.Fail("a name has at most 20 characters, not " + std::to_string(CodePoints(n.text)));
      } else {
        // The byte test above lets through words of up to 80 bytes, so the length is tested again
        // after conversion: 30 ASCII letters pass the first test and fail here.
        cmd.name = NameFromUtf8(n.text);
        if (cmd.name.size() > kMaxName)
          p.Fail("a name has at most 20 characters, not " + std::to_string(cmd.name.size()));
      }
      if (auto v = p.Number(2, 0, 4, "the current floor")) cmd.from = static_cast<std::uint8_t>(*v);
      if (auto v = p.Number(3, 0, 4, "the target floor")) cmd.to = static_cast<std::uint8_t>(*v);
      if (auto v = p.Number(4, 0, 4294967295u, "the patience"))
        cmd.wait = static_cast<std::uint32_t>(*v);
      // With four arguments the entry step stays empty, which differs from an entry step given as
      // 0.
      if (args == 5)
        if (auto v = p.Number(5, 0, 4294967295u, "the entry step"))
          cmd.at = static_cast<std::uint32_t>(*v);
    }
  } else if (name == "writelog" || name == "live") {
    cmd.kind = name == "live" ? Kind::kLive : Kind::kWriteLog;
    if (arity(1, 1)) {
      // This tests whether a value is present, not the value itself: off gives a present false.
      if (auto v = OnOff(words[1]))
        cmd.flag = *v;
      else
        p.Fail(std::string(name) + " takes on or off, not " + Quoted(words[1].text));
    }
  } else if (name == "rand") {
    cmd.kind = Kind::kRand;
    if (args == 0) p.Fail("rand takes at least one value");
    for (std::size_t i = 1; i <= args; ++i)
      if (auto v = p.Number(i, 0, 32767, "a random value"))
        cmd.values.push_back(static_cast<int>(*v));
  } else if (name == "seed") {
    cmd.kind = Kind::kSeed;
    if (arity(1, 1))
      if (auto v = p.Number(1, 0, 4294967295u, "the seed"))
        cmd.seed = static_cast<std::uint32_t>(*v);
  } else if (name == "timeout") {
    cmd.kind = Kind::kTimeout;
    if (arity(2, 2)) {
      auto index = Timeouts::IndexOf(words[1].text);
      if (!index || words[1].quoted) {
        p.Fail("unknown timeout " + Quoted(words[1].text));
      } else {
        cmd.timeout = *index;
        // The timeout's own name serves as the subject of the range message.
        if (auto v = p.Number(2, Timeouts::kMin, Timeouts::kMax, words[1].text))
          cmd.value = static_cast<std::int32_t>(*v);
      }
    }
  } else if (name == "goto") {
    cmd.kind = Kind::kGoto;
    // Only the fixed limits are tested here; whether the step exists depends on the earlier
    // commands and is left to HistoryRange.
    if (arity(1, 1))
      if (auto v = p.Number(1, 1, 4294967295u, "the step to go to"))
        cmd.count = static_cast<std::uint32_t>(*v);
  } else if (name == "save") {
    cmd.kind = Kind::kSave;
    if (arity(1, 1)) {
      cmd.path = std::string(words[1].text);
      // Only save "" gets here, as an unquoted word is never empty.
      if (cmd.path.empty()) p.Fail("save needs a file name");
    }
  } else {
    return "unknown command " + Quoted(name);
  }
  return p.error;
}

// Follows the model's time through the commands as far as it is known before running: a step
// moves it on, a reset starts a new history at step 1, a goto moves within the history, and
// any other command that changes the model cuts the history at the moment shown.
class HistoryRange {
 public:
  // Must see every command in order. After step 10 both values are 11; goto 5 leaves current at 5
  // and latest at 11, so goto 11 is still allowed. A call at that point lowers latest to 5, and
  // goto 6 then fails.
  std::optional<std::string> Follow(const Command& c) {
    if (c.kind == Kind::kGoto) {
      if (c.count > latest_)
        return "goto " + std::to_string(c.count) + ": the history holds steps 1.." +
               std::to_string(latest_);
      current_ = c.count;
    } else if (c.kind == Kind::kReset) {
      current_ = latest_ = 1;
    } else if (ChangesModel(c.kind)) {
      if (c.kind == Kind::kStep) current_ += c.count;
      latest_ = current_;
    }
    return std::nullopt;
  }

 private:
  // One step command can add up to 4294967295 and a scenario may hold many, so the sums need 64
  // bits.
  std::uint64_t current_ = 1;
  std::uint64_t latest_ = 1;
};

}  // namespace

// A kind added to the enum counts as changing the model unless it is excluded here.
bool ChangesModel(Kind kind) {
  return kind != Kind::kGoto && kind != Kind::kSave && kind != Kind::kState && kind != Kind::kStats;
}

std::string Shown(std::string_view word) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    // The test is made at the first byte of a character, so the cut never splits one: the 41st
    // character finds the counter at 40 and stops, while a word of exactly 40 is shown whole.
    if (!IsUtf8Continuation(c) && characters++ == kShownCharacters) {
      out += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> ForEachCommand(std::string_view text,
                                          const std::function<void(const Command&)>& use) {
  // Left in place, the mark would become part of the first word and make its command unknown.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  std::uint64_t lineNo = 0;
  std::size_t pos = 0;
  std::vector<Word> words;
  Command cmd;
  HistoryRange range;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // A last line without a newline ends the loop here, and a newline at the very end adds no
    // extra line.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& what) {
      return "line " + std::to_string(lineNo) + ": " + what;
    };
    // A NUL would cut a file name short where the system reads it, so no line may hold one.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr)
      return fail("the text holds a NUL byte");
    // Comes before splitting because the character counts in messages rely on valid UTF-8.
    if (!IsValidUtf8(line)) return fail("text is not UTF-8");
    words.clear();
    if (auto err = SplitWords(line, words)) return fail(*err);
    if (words.empty()) continue;
    // The same object serves every line; without the reset, rand values and an entry step would
    // carry over into later commands.
    cmd = Command();
    cmd.line = lineNo;
    if (auto err = ParseCommand(words, cmd)) return fail(*err);
    if (auto err = range.Follow(cmd)) return fail(*err);
    // The reference holds only during the call, since the next command overwrites cmd. Commands
    // before a bad line have already been handed out when the error is returned.
    if (use) use(cmd);
  }
  return std::nullopt;
}

Parsed Parse(std::string_view text) {
  Parsed result;
  result.error =
      ForEachCommand(text, [&result](const Command& c) { result.commands.push_back(c); });
  // Drops the commands read before the bad line, so a result with an error never holds part of a
  // scenario.
  if (result.error) result.commands.clear();
  return result;
}

}  // namespace vantrel::scenario
