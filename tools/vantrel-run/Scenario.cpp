/*
 * Turns the text of a scenario into commands, plays them on a simulator and renders that
 * simulator's state and statistics as JSON. Parse goes line by line: SplitWords cuts a line into
 * words, and ParseCommand checks them and fills one Command. The first fault discards everything
 * gathered so far and leaves a message with its line number, so a scenario runs whole or not at
 * all. Run then carries out the list in order on the Runner's own simulator, where each command
 * builds on the state left by those before it.
 */
#include "tools/vantrel-run/Scenario.h"

#include <charconv>
#include <cstdio>

#include "model/SaveFile.h"
#include "protocol/Cp1251.h"

namespace vantrel::scenario {

namespace {

// The quotes are gone from text, but the flag must survive: quoted digits are no number, a quoted
// command is refused, and a quoted * is a name like any other.
struct Word {
  std::string text;
  bool quoted = false;
};

// Splits a line into words; '#' outside a quoted word starts a comment.
std::optional<std::string> SplitWords(std::string_view line, std::vector<Word>& words) {
  // Gives back an error text, or nothing on success. The line: human "Ann #1" 0 3 600 # note,
  // yields five words, the second being Ann #1 with quoted set.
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
      // There is no escape character: the next quote ends the word, so a word cannot contain one.
      // An empty pair of quotes still counts as a word.
      std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return std::string("unterminated quoted word");
      w.text = std::string(line.substr(i + 1, close - i - 1));
      w.quoted = true;
      i = close + 1;
      // Otherwise a number typed right after the closing quote would silently become a word of its
      // own.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '#')
        return std::string("a quoted word must be followed by a blank");
    } else {
      // Quotes inside a bare word are ordinary characters, but '#' ends it even without a blank:
      // 5#x gives 5.
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '#') ++end;
      w.text = std::string(line.substr(i, end - i));
      i = end;
    }
    words.push_back(std::move(w));
  }
  return std::nullopt;
}

// Reads values from one line and remembers the first error, so a command's checks can simply run
// on without returning early. It keeps a reference to the words, which must outlive it.
class LineParser {
 public:
  LineParser(const std::vector<Word>& words) : words_(words) {}

  // A whole decimal number within lo..hi; what names the value in a message.
  std::optional<std::uint64_t> Number(std::size_t index, std::uint64_t lo, std::uint64_t hi,
                                      const char* what) {
    // The index is not checked here; callers make sure of the number of words first.
    const std::string& t = words_[index].text;
    // Digits only: a sign, a point or quotes are refused. This also means that from_chars uses up
    // the whole text, so its end pointer needs no check.
    bool digits = !t.empty() && !words_[index].quoted;
    for (char c : t) digits = digits && c >= '0' && c <= '9';
    if (!digits) return Fail(std::string("malformed number \"") + t + "\" for " + what);
    std::uint64_t v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    // A number too large for 64 bits is reported through ec and gets the same message as one
    // outside lo..hi.
    if (res.ec != std::errc() || v < lo || v > hi)
      return Fail(std::string(what) + " must be " + std::to_string(lo) + ".." + std::to_string(hi) +
                  ", not " + t);
    return v;
  }

  std::nullopt_t Fail(std::string message) {
    // The first message wins, as it names the leftmost fault found. Handing back nullopt lets
    // Number return this call directly.
    if (!error) error = std::move(message);
    return std::nullopt;
  }

  std::optional<std::string> error;

 private:
  const std::vector<Word>& words_;
};

// Exact, lower-case words only; the caller, who knows the command's name, writes the message.
std::optional<bool> OnOff(const Word& w) {
  if (w.quoted) return std::nullopt;
  if (w.text == "on") return true;
  if (w.text == "off") return false;
  return std::nullopt;
}

std::optional<std::string> ParseCommand(const std::vector<Word>& words, Command& cmd) {
  const std::string& name = words[0].text;
  // words must not be empty, or this would wrap around; Parse skips blank lines before it calls.
  const std::size_t args = words.size() - 1;
  LineParser p(words);
  // False means that the error is already recorded and that no argument may be read. For human
  // with three words the message is: human takes 4 to 5 words, not 3.
  auto arity = [&](std::size_t lo, std::size_t hi) -> bool {
    if (args >= lo && args <= hi) return true;
    std::string want =
        lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    p.Fail(name + " takes " + want + (hi == 1 && lo == 1 ? " word" : " words") + ", not " +
           std::to_string(args));
    return false;
  };
  if (words[0].quoted) return std::string("a command cannot be quoted");

  if (name == "step") {
    cmd.kind = Kind::kStep;
    // A bare step leaves the count as Command initialises it. The upper limit is the largest
    // 32-bit value, so the cast cannot lose anything.
    if (arity(0, 1) && args == 1)
      if (auto n = p.Number(1, 1, 4294967295u, "the step count"))
        cmd.count = static_cast<std::uint32_t>(*n);
  } else if (name == "reset" || name == "human-cancel" || name == "clear" || name == "state" ||
             name == "stats") {
    // The condition above lets five names in, so the last alternative can only be human-cancel.
    cmd.kind = name == "reset"   ? Kind::kReset
               : name == "clear" ? Kind::kClear
               : name == "state" ? Kind::kState
               : name == "stats" ? Kind::kStats
                                 : Kind::kHumanCancel;
    arity(0, 0);
  } else if (name == "call") {
    cmd.kind = Kind::kCall;
    if (arity(2, 2)) {
      const std::string& dir = words[1].text;
      if (words[1].quoted || (dir != "up" && dir != "down")) {
        p.Fail("call takes up or down, not \"" + dir + "\"");
      } else {
        // The ranges differ because the top floor has no call up and floor 0 none down.
        cmd.flag = dir == "up";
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
      // A bare * leaves the passenger the name he already has when Run's callback receives him.
      if (!n.quoted && n.text == "*") {
        cmd.keepName = true;
      } else {
        cmd.name = NameFromUtf8(n.text);
        // Measured after the conversion and not on the UTF-8 text, where a Cyrillic letter takes
        // two bytes.
        if (cmd.name.size() > 20)
          p.Fail("a name has at most 20 characters, not " + std::to_string(cmd.name.size()));
      }
      if (auto v = p.Number(2, 0, 4, "the current floor")) cmd.from = static_cast<std::uint8_t>(*v);
      if (auto v = p.Number(3, 0, 4, "the target floor")) cmd.to = static_cast<std::uint8_t>(*v);
      if (auto v = p.Number(4, 0, 4294967295u, "the patience"))
        cmd.wait = static_cast<std::uint32_t>(*v);
      // Without a fifth word cmd.at stays unset, and Run then does not touch enterModelAt.
      if (args == 5)
        if (auto v = p.Number(5, 0, 4294967295u, "the entry step"))
          cmd.at = static_cast<std::uint32_t>(*v);
    }
  } else if (name == "writelog" || name == "live") {
    cmd.kind = name == "live" ? Kind::kLive : Kind::kWriteLog;
    if (arity(1, 1)) {
      if (auto v = OnOff(words[1]))
        cmd.flag = *v;
      else
        p.Fail(name + " takes on or off, not \"" + words[1].text + "\"");
    }
  } else if (name == "rand") {
    cmd.kind = Kind::kRand;
    if (args == 0) p.Fail("rand takes at least one value");
    // A bad value is left out and the loop goes on; the recorded error makes Parse drop the whole
    // command anyway.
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
      // The name is resolved to an index here, so an unknown timeout is reported before anything
      // runs.
      auto index = Timeouts::IndexOf(words[1].text);
      if (!index || words[1].quoted) {
        p.Fail("unknown timeout \"" + words[1].text + "\"");
      } else {
        cmd.timeout = *index;
        if (auto v = p.Number(2, Timeouts::kMin, Timeouts::kMax, words[1].text.c_str()))
          cmd.value = static_cast<std::int32_t>(*v);
      }
    }
  } else if (name == "save") {
    cmd.kind = Kind::kSave;
    if (arity(1, 1)) {
      cmd.path = words[1].text;
      if (cmd.path.empty()) p.Fail("save needs a file name");
    }
  } else {
    return "unknown command \"" + name + "\"";
  }
  return p.error;
}

void AppendJsonString(std::string& out, std::string_view cp1251) {
  out.push_back('"');
  for (char c : Cp1251ToUtf8(cp1251)) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void AppendDouble(std::string& out, double v) {
  char buf[40];
  // 17 significant digits are enough to read back exactly the same double, at the price of output
  // such as 0.10000000000000001 for 0.1. The longest result, about 24 characters, fits the buffer.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

}  // namespace

Parsed Parse(std::string_view text) {
  Parsed result;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Without a final line feed the rest of the text is the last line; with one, no extra empty
    // line follows.
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    // Blank and comment lines count too, so that the numbers agree with the text as an editor
    // shows it.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto fail = [&](const std::string& what) {
      result.commands.clear();
      result.error = "line " + std::to_string(lineNo) + ": " + what;
    };
    // Checked before splitting, so the later name conversion gets well-formed text.
    if (!IsValidUtf8(line)) {
      fail("text is not UTF-8");
      return result;
    }
    std::vector<Word> words;
    if (auto err = SplitWords(line, words)) {
      fail(*err);
      return result;
    }
    if (words.empty()) continue;
    Command cmd;
    cmd.line = lineNo;
    if (auto err = ParseCommand(words, cmd)) {
      fail(*err);
      return result;
    }
    result.commands.push_back(std::move(cmd));
  }
  return result;
}

// Run sets the stream before the first command and the line before each one, so a message carries
// the line of the command that raised it. Line feeds become blanks to keep each message on one
// line.
void Runner::MessageDisplay::ShowMessage(MessageIcon, std::string_view text) {
  std::string flat(text);
  for (char& c : flat)
    if (c == '\n') c = ' ';
  *err << "line " << line << ": " << flat << '\n';
}

Runner::Runner() : sim_(random_, &display_) { sim_.Start(); }

int Runner::Run(const std::vector<Command>& commands, std::ostream& err) {
  // Becomes 1 when a save fails, which does not stop the run; a full protocol store does stop it
  // and also gives 1.
  int status = 0;
  display_.err = &err;
  // A full protocol store ends the run after the step or command that filled it: the lines it
  // holds are all complete, and the caller still writes them.
  auto stopWhenFull = [&](const Command& c) {
    if (!sim_.protocol.Full()) return false;
    err << "vantrel-run: line " << c.line << ": " << sim_.protocol.FullMessage()
        << " The run stops here.\n";
    return true;
  };
  for (const Command& c : commands) {
    display_.line = c.line;
    switch (c.kind) {
      case Kind::kStep:
        for (std::uint32_t i = 0; i < c.count; ++i) {
          sim_.OnStep();
          // Leaves the step loop only; the check after the switch then reports the full store and
          // ends the run.
          if (sim_.protocol.Full()) break;
        }
        break;
      case Kind::kReset:
        sim_.OnReset();
        break;
      case Kind::kCall:
        // For a call, flag holds the direction, true for up.
        sim_.OnFloorCall(c.flag, c.floor);
        break;
      case Kind::kCabin:
        sim_.OnCabinCall(c.floor);
        break;
      case Kind::kHuman:
        // Returning true accepts the passenger as filled in here; human-cancel returns false from
        // the same callback to give him up.
        sim_.OnAddHuman([&c](Human& h) {
          if (!c.keepName) h.name = c.name;
          h.currentFloor = c.from;
          h.targetFloor = c.to;
          h.waitFor = c.wait;
          if (c.at) h.enterModelAt = *c.at;
          return true;
        });
        break;
      case Kind::kHumanCancel:
        sim_.OnAddHuman([](Human&) { return false; });
        break;
      case Kind::kWriteLog:
        sim_.OnWriteLog(c.flag);
        break;
      case Kind::kLive:
        sim_.OnLive(c.flag);
        break;
      case Kind::kRand:
        for (int v : c.values) random_.Queue(v);
        break;
      case Kind::kSeed:
        random_.Seed(c.seed);
        break;
      case Kind::kTimeout:
        sim_.OnTimeoutsWindow([&c](Timeouts& t) {
          // Index and range were checked while parsing, so the value goes in as it is.
          t.At(c.timeout) = c.value;
          return true;
        });
        break;
      case Kind::kClear:
        // Has to come before the store is full, since a run that reaches that point carries out no
        // further command.
        sim_.protocol.Clear();
        break;
      case Kind::kSave:
        if (auto failure =
                SaveFileAtomically(c.path, [this](int fd) { return sim_.protocol.WriteTo(fd); })) {
          err << "vantrel-run: line " << c.line << ": " << *failure << '\n';
          status = 1;
        }
        break;
      case Kind::kState:
        err << StateJson(sim_) << '\n';
        break;
      case Kind::kStats:
        err << StatsJson(sim_) << '\n';
        break;
    }
    // Asked after each command and not only after steps, because others, such as a call, write to
    // the protocol as well.
    if (stopWhenFull(c)) return 1;
  }
  return status;
}

std::string StateJson(const Simulator& sim) {
  const RunRecord& r = sim.record;
  const AutomatonA0& a0 = sim.A0;
  std::string o;
  o.reserve(512);
  // Puts the comma before the key, so parts appended without it must bring their own. Only the
  // first member, time, leaves it out.
  auto num = [&o](const char* key, long long v, bool first = false) {
    if (!first) o.push_back(',');
    o += '"';
    o += key;
    o += "\":";
    o += std::to_string(v);
  };
  auto names = [&o](const HumanList& list) {
    o.push_back('[');
    bool first = true;
    for (const auto& h : list) {
      if (!first) o.push_back(',');
      first = false;
      AppendJsonString(o, h->name);
    }
    o.push_back(']');
  };
  o.push_back('{');
  num("time", r.modelTime, true);
  num("next", r.nextHumanNumber);
  num("onFloors", r.menOnFloors);
  num("waiting", r.menWaiting);
  num("inLift", r.menInLift);
  num("a0", a0.state);
  num("a1", a0.A1.state);
  num("a2", a0.A2.state);
  num("floor", a0.floorCounter);
  num("indicator", a0.indicator);
  num("inactivity", a0.inactivityTimer);
  num("controllerTimer", a0.controllerTimer);
  num("doorsTimer", a0.A2.doorsTimer);
  num("newCalls", a0.newCallsFlag);
  num("accelerated", a0.A1.accelerated);
  // num writes integers only, so keys whose values are doubles or arrays are spelled out with
  // their comma.
  o += ",\"cabin\":";
  AppendDouble(o, a0.A1.cabinPosition);
  o += ",\"doors\":[";
  for (int i = 0; i < 5; ++i) {
    if (i) o.push_back(',');
    AppendDouble(o, a0.A2.doorOpening[i]);
  }
  o += "],\"calls\":[";
  // The counters go out in index order, so a position in the array is the index in CallStore.
  for (int i = 0; i < 15; ++i) {
    if (i) o.push_back(',');
    o += std::to_string(a0.CallStore[i]);
  }
  o.push_back(']');
  num("enterExit", sim.enterExitTimer);
  o += ",\"queues\":[";
  for (int f = 0; f < 5; ++f) {
    if (f) o.push_back(',');
    names(sim.floorQueues[f]);
  }
  o += "],\"pending\":";
  names(sim.pendingList);
  o += ",\"cabinList\":";
  names(sim.cabinList);
  o += ",\"boxes\":[";
  for (int k = 0; k < 5; ++k) {
    if (k) o.push_back(',');
    o += std::to_string(r.cabinCallBoxes[k]);
  }
  o.push_back(']');
  num("writeLog", r.writeLog);
  // Written as 1 or 0 and not as a JSON boolean, since num takes integers.
  num("live", r.live ? 1 : 0);
  o.push_back('}');
  return o;
}

std::string StatsJson(const Simulator& sim) {
  const RunStats& st = sim.stats;
  std::string o = "{";
  auto key = [&o](const char* k) {
    // The text starts as a single brace, so a length of 1 means that no member has been written
    // yet and no comma is due.
    if (o.size() > 1) o.push_back(',');
    o += '"';
    o += k;
    o += "\":";
  };
  auto durations = [&](const char* k, const DurationStats& d) {
    key(k);
    o += "{\"count\":" + std::to_string(d.Count()) + ",\"mean\":";
    AppendDouble(o, d.Mean());
    o += ",\"median\":";
    AppendDouble(o, d.Median());
    o += ",\"max\":" + std::to_string(d.Max()) + "}";
  };
  key("steps");
  o += std::to_string(sim.record.modelTime);
  key("entered");
  o += std::to_string(st.entered);
  key("delivered");
  o += std::to_string(st.delivered);
  key("walkedAway");
  o += std::to_string(st.walkedAway);
  key("waitingNow");
  // The three values ending in Now come from the run record, since they describe the present
  // moment, while the counts around them are totals kept in the statistics.
  o += std::to_string(sim.record.menOnFloors);
  key("scheduledNow");
  o += std::to_string(sim.record.menWaiting);
  key("ridingNow");
  o += std::to_string(sim.record.menInLift);
  durations("wait", st.waitTime);
  durations("ride", st.rideTime);
  key("floors");
  o.push_back('[');
  for (int f = 0; f < 5; ++f) {
    const FloorStats& fs = st.floors[f];
    // The elements carry no floor number: their position is the floor. key cannot place these
    // commas, as it looks at the length of the whole text.
    if (f) o.push_back(',');
    o += "{\"entered\":" + std::to_string(fs.entered) +
         ",\"delivered\":" + std::to_string(fs.delivered) +
         ",\"walkedAway\":" + std::to_string(fs.walkedAway) + "}";
  }
  o.push_back(']');
  key("trips");
  o += std::to_string(st.trips);
  key("doorCycles");
  o += std::to_string(st.doorCycles);
  o.push_back('}');
  return o;
}

}  // namespace vantrel::scenario
