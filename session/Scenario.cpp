#include "session/Scenario.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "automata/Timeouts.h"
#include "model/Human.h"
#include "protocol/Cp1251.h"
#include "session/Breakpoints.h"
#include "session/Verify.h"

namespace vantrel::session {

namespace {

constexpr std::size_t kShownCharacters = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A word is a view into its line. A quoted word may hold \" and \\ (escaped), and is then
// read through Text(); a backslash before any other byte, and outside quotes, is a plain byte.
struct Word {
  std::string_view text;
  bool quoted = false;
  bool escaped = false;
};

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t CodePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += IsUtf8Continuation(c) ? 0 : 1;
  return n;
}

std::string Quoted(std::string_view word) { return "\"" + Shown(word) + "\""; }

// The word's bytes, its escapes undone.
std::string Text(const Word& w) {
  if (!w.escaped) return std::string(w.text);
  std::string out;
  out.reserve(w.text.size());
  for (std::size_t i = 0; i < w.text.size(); ++i) {
    const char c = w.text[i];
    if (c == '\\' && i + 1 < w.text.size() && (w.text[i + 1] == '"' || w.text[i + 1] == '\\')) ++i;
    out.push_back(w.text[i]);
  }
  return out;
}

// The closing quote of a quoted word opening at `open`: the first quote that no backslash
// escapes; npos when there is none. A file written before escapes existed may end a quoted word
// in a backslash (`"a b\"`): with no closing quote found, the first quote after the opening one
// closes it, as it always did, and nothing in it is an escape.
std::size_t ClosingQuote(std::string_view line, std::size_t open, bool& escaped) {
  escaped = false;
  for (std::size_t i = open + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
      escaped = true;
      ++i;
    } else if (line[i] == '"') {
      return i;
    }
  }
  escaped = false;
  return line.find('"', open + 1);
}

// The next word of a line from i on; false at the line's end or its comment ('#' outside a
// quoted word starts one). A fault in the line goes to *error.
bool NextWord(std::string_view line, std::size_t& i, Word& w, std::optional<std::string>& error) {
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i >= line.size() || line[i] == '#') return false;
  w = Word();
  if (line[i] == '"') {
    const std::size_t close = ClosingQuote(line, i, w.escaped);
    if (close == std::string_view::npos) {
      error = "unterminated quoted word";
      return false;
    }
    w.text = line.substr(i + 1, close - i - 1);
    w.quoted = true;
    i = close + 1;
    if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#') {
      error = "a quoted word must be followed by a blank";
      return false;
    }
  } else {
    std::size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '#') ++end;
    w.text = line.substr(i, end - i);
    i = end;
  }
  return true;
}

// Splits a line into words, keeping the first kKeptWords of them and counting the rest, so
// that a line of millions of words (a long `rand`) takes no memory for them. *rest is where
// the first word not kept begins.
constexpr std::size_t kKeptWords = 8;
std::optional<std::string> SplitWords(std::string_view line, std::vector<Word>& words,
                                      std::size_t& total, std::size_t& rest) {
  std::optional<std::string> error;
  std::size_t i = 0;
  total = 0;
  rest = line.size();
  Word w;
  for (std::size_t before = i; NextWord(line, i, w, error); before = i) {
    if (total == kKeptWords) rest = before;
    if (total < kKeptWords) words.push_back(w);
    ++total;
  }
  return error;
}

void Number(std::string& out, std::uint64_t v) {
  out.push_back(' ');
  out += std::to_string(v);
}

}  // namespace

// The words after a command's word, and the first fault found in them. The first few words
// are at hand; the rest of a long line is read again, a word at a time, by ForEachRest.
class WordReader {
 public:
  WordReader(std::string_view line, const std::vector<Word>& words, std::size_t total,
             std::size_t rest, bool keep)
      : line_(line), words_(words), total_(total), rest_(rest), keep_(keep) {}

  std::string_view command() const { return words_[0].text; }
  std::size_t count() const { return total_ - 1; }
  // Argument i, 1-based, for i below kKeptWords.
  const Word& at(std::size_t i) const { return words_[i]; }
  // Whether the command's values are kept, or only checked.
  bool keep() const { return keep_; }
  // Calls use(i, word) for every argument i from 1 on.
  template <class Use>
  void ForEachArgument(Use use) {
    for (std::size_t i = 1; i < words_.size(); ++i) use(i, words_[i]);
    std::optional<std::string> ignored;  // the line was checked whole when it was split
    Word w;
    for (std::size_t i = rest_, n = words_.size(); NextWord(line_, i, w, ignored); ++n) use(n, w);
  }

  // Whether the command has lo..hi words after it; a fault otherwise.
  bool Arity(std::size_t lo, std::size_t hi) {
    const std::size_t args = count();
    if (args >= lo && args <= hi) return true;
    std::string want =
        lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    Fail(std::string(command()) + " takes " + want + (hi == 1 && lo == 1 ? " word" : " words") +
         ", not " + std::to_string(args));
    return false;
  }

  // A whole decimal number within lo..hi; what names the value in a message.
  std::optional<std::uint64_t> Number(std::size_t index, std::uint64_t lo, std::uint64_t hi,
                                      std::string_view what) {
    return Number(words_[index], lo, hi, what);
  }
  std::optional<std::uint64_t> Number(const Word& w, std::uint64_t lo, std::uint64_t hi,
                                      std::string_view what) {
    std::string_view t = w.text;
    bool digits = !t.empty() && !w.quoted;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits) return Fail("malformed number " + Quoted(t) + " for " + std::string(what));
    std::uint64_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (res.ec != std::errc() || v < lo || v > hi)
      return Fail(std::string(what) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) +
                  ", not " + Shown(t));
    return v;
  }

  // "on" or "off", unquoted.
  std::optional<bool> OnOff(std::size_t index) {
    const Word& w = words_[index];
    if (!w.quoted && w.text == "on") return true;
    if (!w.quoted && w.text == "off") return false;
    return Fail(std::string(command()) + " takes on or off, not " + Quoted(w.text));
  }

  // The words from argument `from` on as the line holds them, quotes included, up to the last
  // one (a comment after it is left out); `drop` of the last words are left out too.
  std::string_view RawFrom(std::size_t from, std::size_t drop = 0) {
    const char* begin = nullptr;
    const char* end = nullptr;
    const std::size_t last = count() - drop;
    ForEachArgument([&](std::size_t i, const Word& w) {
      if (i < from || i > last) return;
      const char* b = w.text.data() - (w.quoted ? 1 : 0);
      if (!begin) begin = b;
      end = w.text.data() + w.text.size() + (w.quoted ? 1 : 0);
    });
    if (!begin) return {};
    return {begin, static_cast<std::size_t>(end - begin)};
  }
  // The last argument's text.
  std::string_view Last() {
    std::string_view t;
    ForEachArgument([&](std::size_t, const Word& w) { t = w.text; });
    return t;
  }
  std::string_view Argument(std::size_t index) {
    std::string_view t;
    ForEachArgument([&](std::size_t i, const Word& w) {
      if (i == index) t = w.text;
    });
    return t;
  }

  std::nullopt_t Fail(std::string message) {
    if (!error) error = std::move(message);
    return std::nullopt;
  }

  std::optional<std::string> error;

 private:
  std::string_view line_;
  const std::vector<Word>& words_;
  std::size_t total_;
  std::size_t rest_;
  bool keep_;
};

namespace {

// ---- The readers and writers of the words after each command word ----

void ReadNothing(WordReader& r, Command&) { r.Arity(0, 0); }
bool WriteNothing(const Command&, std::string&) { return true; }

void ReadStep(WordReader& r, Command& c) {
  if (r.Arity(0, 1) && r.count() == 1)
    if (auto n = r.Number(1, 1, 4294967295u, "the step count"))
      c.steps = static_cast<std::uint32_t>(*n);
}
bool WriteStep(const Command& c, std::string& out) {
  Number(out, c.steps);
  return true;
}

void ReadCall(WordReader& r, Command& c) {
  if (!r.Arity(2, 2)) return;
  const std::string_view dir = r.at(1).text;
  if (r.at(1).quoted || (dir != "up" && dir != "down")) {
    r.Fail("call takes up or down, not " + Quoted(dir));
    return;
  }
  c.up = dir == "up";
  if (auto f =
          c.up ? r.Number(2, 0, 3, "an up call's floor") : r.Number(2, 1, 4, "a down call's floor"))
    c.floor = static_cast<std::uint8_t>(*f);
}
bool WriteCall(const Command& c, std::string& out) {
  out += c.up ? " up" : " down";
  Number(out, c.floor);
  return true;
}

void ReadCabin(WordReader& r, Command& c) {
  if (r.Arity(1, 1))
    if (auto f = r.Number(1, 0, 4, "the floor")) c.floor = static_cast<std::uint8_t>(*f);
}
bool WriteCabin(const Command& c, std::string& out) {
  Number(out, c.floor);
  return true;
}

void ReadHuman(WordReader& r, Command& c) {
  if (!r.Arity(4, 5)) return;
  HumanValues& h = c.human;
  const Word& n = r.at(1);
  // Every character becomes one byte of the name, and one takes at most four bytes of UTF-8,
  // so a longer word is refused without converting it.
  constexpr std::size_t kMaxName = 20;
  if (!n.quoted && n.text == "*") {
    h.offeredName = true;
  } else if (n.text.size() > 4 * kMaxName) {
    r.Fail("a name has at most 20 characters, not " + std::to_string(CodePoints(n.text)));
  } else {
    h.name = NameFromUtf8(Text(n));
    if (h.name.size() > kMaxName)
      r.Fail("a name has at most 20 characters, not " + std::to_string(h.name.size()));
  }
  if (auto v = r.Number(2, 0, 4, "the current floor")) h.from = static_cast<std::uint8_t>(*v);
  if (auto v = r.Number(3, 0, 4, "the target floor")) h.to = static_cast<std::uint8_t>(*v);
  if (auto v = r.Number(4, 0, 4294967295u, "the patience"))
    h.patience = static_cast<std::uint32_t>(*v);
  if (r.count() == 5)
    if (auto v = r.Number(5, 0, 4294967295u, "the entry step"))
      h.at = static_cast<std::uint32_t>(*v);
}
bool WriteHuman(const Command& c, std::string& out) {
  const HumanValues& h = c.human;
  out.push_back(' ');
  bool exact = true;
  if (h.offeredName)
    out.push_back('*');
  else
    exact = NameWord(h.name, out);
  Number(out, h.from);
  Number(out, h.to);
  Number(out, h.patience);
  if (h.at) Number(out, *h.at);
  return exact;
}

void ReadSwitch(WordReader& r, Command& c) {
  if (r.Arity(1, 1))
    if (auto v = r.OnOff(1)) c.on = *v;
}
bool WriteSwitch(const Command& c, std::string& out) {
  out += c.on ? " on" : " off";
  return true;
}

void ReadRand(WordReader& r, Command& c) {
  if (r.count() == 0) r.Fail("rand takes at least one value");
  if (r.keep()) c.values.reserve(r.count());
  r.ForEachArgument([&](std::size_t, const Word& w) {
    if (r.error) return;
    if (auto v = r.Number(w, 0, 32767, "a random value"); v && r.keep())
      c.values.push_back(static_cast<int>(*v));
  });
}
bool WriteRand(const Command& c, std::string& out) {
  for (int v : c.values) Number(out, static_cast<std::uint64_t>(v));
  return true;
}

void ReadSeed(WordReader& r, Command& c) {
  if (r.Arity(1, 1))
    if (auto v = r.Number(1, 0, 4294967295u, "the seed")) c.seed = static_cast<std::uint32_t>(*v);
}
bool WriteSeed(const Command& c, std::string& out) {
  Number(out, c.seed);
  return true;
}

void ReadTimeout(WordReader& r, Command& c) {
  if (!r.Arity(2, 2)) return;
  auto index = Timeouts::IndexOf(r.at(1).text);
  if (!index || r.at(1).quoted) {
    r.Fail("unknown timeout " + Quoted(r.at(1).text));
    return;
  }
  c.timeout = static_cast<std::uint8_t>(*index);
  if (auto v = r.Number(2, Timeouts::kMin, Timeouts::kMax, r.at(1).text))
    c.value = static_cast<std::int32_t>(*v);
}
bool WriteTimeout(const Command& c, std::string& out) {
  out.push_back(' ');
  out += kTimeoutFields[c.timeout].name;
  Number(out, static_cast<std::uint64_t>(c.value));
  return true;
}

void ReadSave(WordReader& r, Command& c) {
  if (!r.Arity(1, 1)) return;
  c.path = Text(r.at(1));
  if (c.path.empty()) r.Fail("save needs a file name");
}
bool WriteSave(const Command& c, std::string& out) {
  out.push_back(' ');
  QuotedWord(c.path, out);
  return true;
}

void ReadGoto(WordReader& r, Command& c) {
  if (r.Arity(1, 1))
    if (auto v = r.Number(1, 1, 4294967295u, "the step to go to"))
      c.toStep = static_cast<std::uint32_t>(*v);
}
bool WriteGoto(const Command& c, std::string& out) {
  Number(out, c.toStep);
  return true;
}

void ReadFull(WordReader& r, Command& c) {
  if (r.Arity(1, 1))
    if (auto v = r.Number(1, 0, UINT64_MAX, "the protocol's length")) c.bytes = *v;
}
bool WriteFull(const Command& c, std::string& out) {
  Number(out, c.bytes);
  return true;
}

void ReadBreak(WordReader& r, Command& c) {
  if (r.count() == 0) {
    r.Fail("break takes a condition");
    return;
  }
  c.condition = std::string(r.RawFrom(1));
  std::string error;
  if (!ParseBreakpoint(c.condition, &error)) r.Fail(error);
}
void ReadUnbreak(WordReader& r, Command& c) {
  if (r.count() == 0) {
    r.Fail("unbreak takes a condition, or all");
    return;
  }
  c.condition = std::string(r.RawFrom(1));
  if (r.count() == 1 && !r.at(1).quoted && r.at(1).text == "all") {
    c.condition.clear();
    return;
  }
  std::string error;
  if (!ParseCondition(c.condition, &error)) r.Fail(error);
}
bool WriteCondition(const Command& c, std::string& out) {
  out.push_back(' ');
  out += c.condition.empty() && c.kind == Kind::kUnbreak ? "all" : c.condition;
  return true;
}

// `run until COND [max N]`, `back until COND`.
void ReadUntil(WordReader& r, Command& c) {
  const bool run = c.kind == Kind::kRunUntil;
  if (r.count() < 2 || r.at(1).quoted || r.at(1).text != "until") {
    r.Fail(std::string(run ? "run" : "back") + " takes until and a condition");
    return;
  }
  std::size_t drop = 0;
  if (run) c.steps = kRunUntilMost;
  if (run && r.count() >= 4 && r.Argument(r.count() - 1) == "max") {
    Word w;
    w.text = r.Last();
    if (auto n = r.Number(w, 1, 4294967295u, "the most steps"))
      c.steps = static_cast<std::uint32_t>(*n);
    drop = 2;
  }
  c.condition = std::string(r.RawFrom(2, drop));
  std::string error;
  if (!ParseCondition(c.condition, &error)) r.Fail(error);
}
bool WriteUntil(const Command& c, std::string& out) {
  out += " until ";
  out += c.condition;
  if (c.kind == Kind::kRunUntil) {
    out += " max";
    Number(out, c.steps);
  }
  return true;
}

void ReadVerify(WordReader& r, Command& c) {
  r.ForEachArgument([&](std::size_t, const Word& w) { c.options.push_back(Text(w)); });
  VerifyOptions options;
  if (auto error = ReadVerifyOptions(c.options, options)) r.Fail("verify: " + *error);
}
bool WriteVerify(const Command& c, std::string& out) {
  for (const std::string& word : c.options) {
    out.push_back(' ');
    const bool bare =
        !word.empty() && word.front() != '"' && word.find_first_of(" \t#\"") == std::string::npos;
    if (bare)
      out += word;
    else
      QuotedWord(word, out);
  }
  return true;
}

// In the order of Kind.
constexpr std::array<CommandWord, kKindCount> kCommandWords = {{
    {"step", Kind::kStep, true, ReadStep, WriteStep},
    {"reset", Kind::kReset, true, ReadNothing, WriteNothing},
    {"call", Kind::kCall, true, ReadCall, WriteCall},
    {"cabin", Kind::kCabin, true, ReadCabin, WriteCabin},
    {"human", Kind::kHuman, true, ReadHuman, WriteHuman},
    {"human-cancel", Kind::kHumanCancel, true, ReadNothing, WriteNothing},
    {"writelog", Kind::kWriteLog, true, ReadSwitch, WriteSwitch},
    {"live", Kind::kLive, true, ReadSwitch, WriteSwitch},
    {"rand", Kind::kRand, true, ReadRand, WriteRand},
    {"seed", Kind::kSeed, true, ReadSeed, WriteSeed},
    {"timeout", Kind::kTimeout, true, ReadTimeout, WriteTimeout},
    {"clear", Kind::kClear, true, ReadNothing, WriteNothing},
    {"save", Kind::kSave, false, ReadSave, WriteSave},
    {"state", Kind::kState, false, ReadNothing, WriteNothing},
    {"stats", Kind::kStats, false, ReadNothing, WriteNothing},
    {"goto", Kind::kGoto, false, ReadGoto, WriteGoto},
    {"full", Kind::kFull, true, ReadFull, WriteFull},
    {"break", Kind::kBreak, false, ReadBreak, WriteCondition},
    {"unbreak", Kind::kUnbreak, false, ReadUnbreak, WriteCondition},
    {"run", Kind::kRunUntil, true, ReadUntil, WriteUntil},
    {"back", Kind::kBackUntil, false, ReadUntil, WriteUntil},
    {"verify", Kind::kVerify, false, ReadVerify, WriteVerify},
}};

constexpr bool InKindOrder() {
  for (std::size_t i = 0; i < kCommandWords.size(); ++i)
    if (static_cast<std::size_t>(kCommandWords[i].kind) != i) return false;
  return true;
}
static_assert(InKindOrder(), "the table of command words follows the order of Kind");

std::optional<std::string> ParseCommand(std::string_view line, const std::vector<Word>& words,
                                        std::size_t total, std::size_t rest, bool keep,
                                        Command& cmd) {
  if (words[0].quoted) return std::string("a command cannot be quoted");
  const CommandWord* row = nullptr;
  for (const CommandWord& w : kCommandWords)
    if (w.word == words[0].text) row = &w;
  if (!row) return "unknown command " + Quoted(words[0].text);
  cmd.kind = row->kind;
  WordReader reader(line, words, total, rest, keep);
  row->read(reader, cmd);
  return reader.error;
}

// Follows the model's time through the commands as far as it is known before running, as a
// range where a command's steps are not known ahead (`run until` may stop at any of its steps,
// `back until` at any earlier one): a step moves it on, a reset starts a new history at step 1,
// a goto moves within the history, and any other command that may change the model is taken to
// cut the history at the moment shown. A goto is refused unless every way the run may take
// leaves the step in the history.
class HistoryRange {
 public:
  static constexpr std::uint64_t kLastStep = 4294967295u;
  std::optional<std::string> Follow(const Command& c) {
    if (c.kind == Kind::kVerify && currentHi_ != 1) {
      VerifyOptions options;
      ReadVerifyOptions(c.options, options);
      if (options.timeouts != VerifyOptions::Timeouts::kCurrent)
        return "verify --timeouts: the timeouts can be set only at the first step, and the "
               "model stands at step " +
               std::to_string(currentHi_);
    }
    if (c.kind == Kind::kGoto) {
      if (c.toStep > latestLo_)
        return "goto " + std::to_string(c.toStep) + ": the history holds steps 1.." +
               std::to_string(latestLo_) +
               (latestLo_ < latestHi_
                    ? " for certain here (where a run until or back until ends is known only as "
                      "it runs)"
                    : "");
      currentLo_ = currentHi_ = c.toStep;
    } else if (c.kind == Kind::kBackUntil) {
      currentLo_ = 1;
    } else if (c.kind == Kind::kReset) {
      currentLo_ = currentHi_ = latestLo_ = latestHi_ = 1;
    } else if (ChangesModel(c.kind)) {
      if (c.kind == Kind::kStep) {
        // The model counts its steps in 32 bits: its time cannot pass the last one.
        if (currentHi_ + c.steps > kLastStep)
          return "step " + std::to_string(c.steps) + ": the model's time ends at step " +
                 std::to_string(kLastStep) + ", and it stands at step " +
                 std::to_string(currentHi_);
        currentLo_ += c.steps;
        currentHi_ += c.steps;
      } else if (c.kind == Kind::kRunUntil) {
        // It runs at most its steps, to the model's last one.
        currentHi_ = std::min<std::uint64_t>(currentHi_ + c.steps, kLastStep);
      }
      latestLo_ = currentLo_;
      latestHi_ = currentHi_;
    }
    return std::nullopt;
  }

 private:
  std::uint64_t currentLo_ = 1, currentHi_ = 1;
  std::uint64_t latestLo_ = 1, latestHi_ = 1;
};

}  // namespace

const std::array<CommandWord, kKindCount>& CommandWords() { return kCommandWords; }

const CommandWord& WordOf(Kind kind) { return kCommandWords[static_cast<std::size_t>(kind)]; }

bool WriteCommand(const Command& c, std::string& out) {
  const CommandWord& row = WordOf(c.kind);
  out += row.word;
  const bool exact = row.write(c, out);
  out.push_back('\n');
  return exact;
}

std::string Shown(std::string_view word) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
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

void QuotedWord(std::string_view utf8, std::string& out) {
  out.push_back('"');
  for (char c : utf8) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

bool NameWord(std::string_view cp1251, std::string& out) {
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  // A backslash is a plain byte in a bare word, so only a quote or a blank needs quoting.
  const bool bare = !utf8.empty() && utf8 != "*" && utf8.front() != '"' &&
                    utf8.find_first_of(" \t#") == std::string::npos;
  if (bare)
    out += utf8;
  else
    QuotedWord(utf8, out);
  return true;
}

struct ScenarioReader::Place {
  std::string_view text;
  bool keep = true;
  std::uint64_t lineNo = 0;
  std::size_t pos = 0;
  std::vector<Word> words;
  HistoryRange range;
};

ScenarioReader::ScenarioReader(std::string_view text, bool keepValues)
    : place_(std::make_unique<Place>()) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  place_->text = text;
  place_->keep = keepValues;
  place_->words.reserve(kKeptWords);
}

ScenarioReader::~ScenarioReader() = default;

bool ScenarioReader::Next(Command& cmd) {
  if (error_) return false;
  Place& p = *place_;
  const std::string_view text = p.text;
  while (p.pos < text.size()) {
    std::size_t nl = text.find('\n', p.pos);
    std::string_view line =
        text.substr(p.pos, nl == std::string_view::npos ? std::string_view::npos : nl - p.pos);
    p.pos = nl == std::string_view::npos ? text.size() : nl + 1;
    const std::uint64_t lineNo = ++p.lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& what) {
      // A file whose lines end in CR alone reads as one long line; say so rather than what
      // went wrong in it.
      if (line.find('\r') != std::string_view::npos)
        error_ = "line " + std::to_string(lineNo) +
                 ": the lines of this text end in CR alone; write them with LF or CR LF ends";
      else
        error_ = "line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    // A NUL would cut a file name short where the system reads it, so no line may hold one.
    if (std::memchr(line.data(), '\0', line.size()) != nullptr) {
      error_ = "line " + std::to_string(lineNo) + ": the text holds a NUL byte";
      return false;
    }
    if (!IsValidUtf8(line)) return fail("text is not UTF-8");
    p.words.clear();
    std::size_t total = 0, rest = 0;
    if (auto err = SplitWords(line, p.words, total, rest)) return fail(*err);
    if (p.words.empty()) continue;
    cmd = Command();
    cmd.line = lineNo;
    if (auto err = ParseCommand(line, p.words, total, rest, p.keep, cmd)) return fail(*err);
    if (auto err = p.range.Follow(cmd)) return fail(*err);
    return true;
  }
  return false;
}

std::optional<std::string> ForEachCommand(std::string_view text,
                                          const std::function<void(const Command&)>& use) {
  ScenarioReader reader(text, static_cast<bool>(use));
  Command cmd;
  while (reader.Next(cmd))
    if (use) use(cmd);
  return reader.error();
}

std::optional<std::string> Check(std::string_view text, std::bitset<kKindCount>* kinds) {
  ScenarioReader reader(text, false);
  Command cmd;
  while (reader.Next(cmd))
    if (kinds) kinds->set(static_cast<std::size_t>(cmd.kind));
  return reader.error();
}

Parsed Parse(std::string_view text) {
  Parsed result;
  result.error =
      ForEachCommand(text, [&result](const Command& c) { result.commands.push_back(c); });
  if (result.error) result.commands.clear();
  return result;
}

}  // namespace vantrel::session
