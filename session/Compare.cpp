#include "session/Compare.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <future>
#include <map>
#include <sstream>

#include "protocol/StepBlocks.h"
#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/ScenarioRunner.h"

namespace vantrel::session {
namespace {

// The first byte at or after `from` and before `n` in which a and b differ; n when none does.
std::size_t FirstMismatch(std::string_view a, std::string_view b, std::size_t from, std::size_t n) {
  constexpr std::size_t kChunk = 4096;
  for (std::size_t at = from; at < n;) {
    const std::size_t len = std::min(kChunk, n - at);
    if (std::memcmp(a.data() + at, b.data() + at, len) != 0) {
      while (a[at] == b[at]) ++at;
      return at;
    }
    at += len;
  }
  return n;
}

// The start of the line that holds byte `at`.
std::size_t LineStart(std::string_view text, std::size_t at) {
  const void* nl = at > 0 ? memrchr(text.data(), '\n', at) : nullptr;
  return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : 0;
}

ProtocolLine LineAt(std::string_view text, std::size_t at, std::uint32_t step) {
  std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(at, end - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  ProtocolLine out;
  out.number = 1;  // counted once the line is known
  out.offset = at;
  out.step = step;
  out.text = std::string(line);
  return out;
}

void AddStep(std::vector<StepRange>& ranges, std::uint32_t step) {
  if (!ranges.empty() && ranges.back().last + 1 >= step && ranges.back().first <= step) {
    ranges.back().last = std::max(ranges.back().last, step);
    return;
  }
  ranges.push_back({step, step});
}

// Ascending, with touching and overlapping ranges joined: a text whose markers do not rise
// (which no run writes) still gives ranges a reader can trust.
void Normalise(std::vector<StepRange>& ranges) {
  if (std::is_sorted(ranges.begin(), ranges.end(),
                     [](const StepRange& x, const StepRange& y) { return x.last < y.first; }))
    return;
  std::sort(ranges.begin(), ranges.end(),
            [](const StepRange& x, const StepRange& y) { return x.first < y.first; });
  std::vector<StepRange> joined;
  for (const StepRange& r : ranges) {
    if (!joined.empty() && joined.back().last + 1 >= r.first)
      joined.back().last = std::max(joined.back().last, r.last);
    else
      joined.push_back(r);
  }
  ranges.swap(joined);
}

// Reads the runner's own JSON: objects, arrays, strings, numbers. Malformed text ends the walk.
class JsonWalker {
 public:
  explicit JsonWalker(std::string_view s) : s_(s) {}

  void Object(std::size_t& i, const std::string& base, std::vector<JsonField>& out) {
    ++i;  // '{'
    for (;;) {
      Blank(i);
      if (i >= s_.size() || s_[i] == '}') {
        ++i;
        return;
      }
      if (s_[i] == ',') {
        ++i;
        continue;
      }
      if (s_[i] != '"') return Stop(i);
      const std::size_t keyEnd = Skip(i);
      const std::string key(s_.substr(i + 1, keyEnd - i - 2));
      i = keyEnd;
      Blank(i);
      if (i >= s_.size() || s_[i] != ':') return Stop(i);
      ++i;
      Blank(i);
      Value(i, base.empty() ? key : base + "." + key, out);
    }
  }

 private:
  void Value(std::size_t& i, const std::string& name, std::vector<JsonField>& out) {
    if (i >= s_.size()) return;
    if (s_[i] == '{') return Object(i, name, out);
    if (s_[i] == '[') {
      std::size_t first = i + 1;
      Blank(first);
      if (first < s_.size() && (s_[first] == '{' || s_[first] == '[')) {
        ++i;
        for (std::size_t index = 0;; ++index) {
          Blank(i);
          if (i >= s_.size() || s_[i] == ']') {
            ++i;
            return;
          }
          Value(i, name + "[" + std::to_string(index) + "]", out);
          Blank(i);
          if (i < s_.size() && s_[i] == ',') ++i;
        }
      }
    }
    const std::size_t end = Skip(i);
    out.push_back({name, std::string(s_.substr(i, end - i))});
    i = end;
  }

  // One past the value that starts at i.
  std::size_t Skip(std::size_t i) const {
    if (i >= s_.size()) return i;
    if (s_[i] == '"') {
      for (++i; i < s_.size() && s_[i] != '"'; ++i)
        if (s_[i] == '\\') ++i;
      return std::min(i + 1, s_.size());
    }
    if (s_[i] == '{' || s_[i] == '[') {
      int depth = 0;
      for (; i < s_.size(); ++i) {
        const char c = s_[i];
        if (c == '"') {
          i = Skip(i) - 1;
        } else if (c == '{' || c == '[') {
          ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
          return i + 1;
        }
      }
      return i;
    }
    while (i < s_.size() && s_[i] != ',' && s_[i] != '}' && s_[i] != ']' && s_[i] != ' ') ++i;
    return i;
  }

  void Blank(std::size_t& i) const {
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\n' || s_[i] == '\t' || s_[i] == '\r')) ++i;
  }
  void Stop(std::size_t& i) const { i = s_.size(); }

  std::string_view s_;
};

}  // namespace

std::uint64_t ProtocolDifference::StepCount() const {
  std::uint64_t n = 0;
  for (const StepRange& r : steps) n += std::uint64_t{r.last} - r.first + 1;
  return n;
}

namespace {

// A text that blocks are taken from: where it begins in its protocol, the lines before that,
// and from where on the lines before a line are still to be counted (those before `counted`
// are in `lines`).
struct TextAt {
  std::string_view text;
  std::uint64_t base = 0;
  std::uint64_t lines = 0;
  std::size_t counted = 0;
};

// Compares block after block, in the order of their steps, into a ProtocolDifference.
class BlockComparer {
 public:
  explicit BlockComparer(ProtocolDifference& d) : d_(d) {}

  // Blocks of the same step in both.
  void Both(const TextAt& a, const StepBlock& x, const TextAt& b, const StepBlock& y) {
    const std::string_view bx = a.text.substr(x.begin, x.end - x.begin);
    const std::string_view by = b.text.substr(y.begin, y.end - y.begin);
    if (bx == by) return;
    if (first_) {
      // The line in which they part; a block that ends there has no such line.
      const std::size_t n = std::min(bx.size(), by.size());
      const std::size_t at = LineStart(bx, FirstMismatch(bx, by, 0, n));
      d_.firstStep = x.step;
      d_.stepInA = d_.stepInB = true;
      if (at < bx.size()) d_.a = Line(a, x.begin + at, x.step);
      if (at < by.size()) d_.b = Line(b, y.begin + at, y.step);
      first_ = false;
    }
    AddStep(d_.steps, x.step);
  }
  // A block of a step the other text has not.
  void Only(bool inA, const TextAt& t, const StepBlock& x) {
    if (first_) {
      d_.firstStep = x.step;
      (inA ? d_.stepInA : d_.stepInB) = true;
      (inA ? d_.a : d_.b) = Line(t, x.begin, x.step);
      first_ = false;
    }
    AddStep(d_.steps, x.step);
  }
  bool none() const { return first_; }

 private:
  static ProtocolLine Line(const TextAt& t, std::size_t at, std::uint32_t step) {
    ProtocolLine line = LineAt(t.text, at, step);
    line.number = t.lines + 1 + CountLineEnds(t.text.substr(t.counted, at - t.counted));
    line.offset = static_cast<std::size_t>(t.base) + at;
    return line;
  }

  ProtocolDifference& d_;
  bool first_ = true;
};

}  // namespace

ProtocolDifference CompareProtocols(std::string_view a, std::string_view b, std::uint32_t unmarkedA,
                                    std::uint32_t unmarkedB, std::size_t from) {
  ProtocolDifference d;
  // The same bytes are the same protocol, whatever steps the runs stand at.
  if (from <= std::min(a.size(), b.size()) && a.substr(from) == b.substr(from)) return d;
  // The text before `from` is the same in both: its lines are counted once.
  const std::uint64_t before = CountLineEnds(a.substr(0, from));
  const TextAt ta{a, 0, before, from}, tb{b, 0, before, from};
  BlockComparer compare(d);
  StepBlocks blocksA(a, from, unmarkedA), blocksB(b, from, unmarkedB);
  StepBlock x, y;
  bool hasX = blocksA.Next(x), hasY = blocksB.Next(y);
  while (hasX || hasY) {
    if (hasX && hasY && x.step == y.step) {
      compare.Both(ta, x, tb, y);
      hasX = blocksA.Next(x);
      hasY = blocksB.Next(y);
    } else if (hasX && (!hasY || x.step < y.step)) {
      compare.Only(true, ta, x);
      hasX = blocksA.Next(x);
    } else {
      compare.Only(false, tb, y);
      hasY = blocksB.Next(y);
    }
  }
  d.equal = compare.none();
  Normalise(d.steps);
  return d;
}

bool ProtocolAlignment::Differs(std::uint32_t step) const {
  auto it = std::lower_bound(steps_.begin(), steps_.end(), step,
                             [](const StepRange& r, std::uint32_t s) { return r.last < s; });
  return it != steps_.end() && it->first <= step;
}

std::optional<std::size_t> ProtocolAlignment::BlockOfStep(int side, std::uint32_t k) const {
  const Side& s = sides_[side];
  if (s.rising) {
    auto it =
        std::lower_bound(s.blocks.begin(), s.blocks.end(), k,
                         [](const StepBlock& b, std::uint32_t step) { return b.step < step; });
    if (it == s.blocks.end()) return std::nullopt;
    return it->begin;
  }
  for (const StepBlock& b : s.blocks)
    if (b.step >= k) return b.begin;
  return std::nullopt;
}

std::uint32_t ProtocolAlignment::StepAt(int side, std::size_t offset) const {
  const Side& s = sides_[side];
  auto it = std::upper_bound(s.blocks.begin(), s.blocks.end(), offset,
                             [](std::size_t at, const StepBlock& b) { return at < b.begin; });
  if (it == s.blocks.begin()) return s.unmarked;
  return std::prev(it)->step;
}

void ProtocolAlignment::Reset() {
  next_[0] = next_[1] = 0;
  settled_.clear();
  settledFirst_.reset();
}

bool ProtocolAlignment::Index(Side& s, const Text& t, std::size_t& budget) {
  if (s.indexed) return true;
  StepBlocks walk(t.bytes, s.blocks.empty() ? 0 : s.blocks.back().end, t.unmarked);
  for (StepBlock b; walk.Next(b);) {
    if (!s.blocks.empty() && b.step < s.blocks.back().step) s.rising = false;
    s.blocks.push_back(b);
    budget -= std::min(budget, b.end - b.begin);
    if (budget == 0 && b.end < t.bytes.size()) return false;
  }
  s.indexed = true;
  return true;
}

bool ProtocolAlignment::Walk(const Text (&t)[2], std::size_t& budget) {
  const std::vector<StepBlock>& xs = sides_[0].blocks;
  const std::vector<StepBlock>& ys = sides_[1].blocks;
  // A block is whole once another follows it, or once its text grows no more.
  auto whole = [this](int side, std::size_t i) {
    return i + 1 < sides_[side].blocks.size() || sides_[side].final;
  };
  auto add = [this](std::uint32_t step) {
    AddStep(settled_, step);
    if (!settledFirst_) settledFirst_ = step;
  };
  std::size_t &i = next_[0], &j = next_[1];
  while (budget > 0) {
    const bool hasX = i < xs.size(), hasY = j < ys.size();
    if (hasX && hasY && whole(0, i) && whole(1, j)) {
      const StepBlock &x = xs[i], &y = ys[j];
      if (x.step == y.step) {
        const std::string_view bx = t[0].bytes.substr(x.begin, x.end - x.begin);
        const std::string_view by = t[1].bytes.substr(y.begin, y.end - y.begin);
        budget -= std::min(budget, bx.size());
        if (bx != by) add(x.step);
        ++i;
        ++j;
      } else if (x.step < y.step) {
        add(xs[i++].step);
      } else {
        add(ys[j++].step);
      }
    } else if (hasX && !hasY && sides_[1].final && whole(0, i)) {
      add(xs[i++].step);
    } else if (hasY && !hasX && sides_[0].final && whole(1, j)) {
      add(ys[j++].step);
    } else {
      return true;
    }
  }
  return false;
}

bool ProtocolAlignment::Update(const Text& a, const Text& b, std::size_t budget) {
  const Text t[2] = {a, b};
  bool changed = false;
  for (int side = 0; side < 2; ++side) {
    Side& s = sides_[side];
    const Text& text = t[side];
    const bool replaced = !s.known || text.generation != s.generation ||
                          text.shortenings != s.shortenings || text.bytes.size() < s.size ||
                          (s.final && text.bytes.size() != s.size);
    if (replaced) {
      s.blocks.clear();
      s.rising = true;
      s.indexed = false;
      Reset();
      changed = true;
    } else if (text.bytes.size() != s.size || text.unmarked != s.unmarked ||
               text.final != s.final) {
      // Only the last block can have grown (or taken its step from the unmarked step).
      if (!s.blocks.empty()) s.blocks.pop_back();
      if (next_[side] > s.blocks.size()) Reset();
      s.indexed = false;
      changed = true;
    }
    s.known = true;
    s.generation = text.generation;
    s.shortenings = text.shortenings;
    s.size = text.bytes.size();
    s.unmarked = text.unmarked;
    s.final = text.final;
  }
  if (!changed && upToDate_) return true;
  upToDate_ = false;
  if (budget == 0) budget = 1;
  for (Side& s : sides_)
    if (!Index(s, t[&s - sides_], budget)) return false;
  if (!Walk(t, budget)) return false;
  // The blocks that may grow yet, compared as they stand now, after those compared for good.
  std::vector<StepRange> steps = settled_;
  std::optional<std::uint32_t> first = settledFirst_;
  auto add = [&](std::uint32_t step) {
    AddStep(steps, step);
    if (!first) first = step;
  };
  const std::vector<StepBlock>& xs = sides_[0].blocks;
  const std::vector<StepBlock>& ys = sides_[1].blocks;
  for (std::size_t i = next_[0], j = next_[1]; i < xs.size() || j < ys.size();) {
    if (i < xs.size() && j < ys.size() && xs[i].step == ys[j].step) {
      if (t[0].bytes.substr(xs[i].begin, xs[i].end - xs[i].begin) !=
          t[1].bytes.substr(ys[j].begin, ys[j].end - ys[j].begin))
        add(xs[i].step);
      ++i;
      ++j;
    } else if (i < xs.size() && (j >= ys.size() || xs[i].step < ys[j].step)) {
      add(xs[i++].step);
    } else {
      add(ys[j++].step);
    }
  }
  // Texts of the same bytes are the same, whatever steps the runs stand at: their blocks can
  // differ only in the step of the last, which takes the run's step. (Only texts that seem to
  // differ and are of one length are compared whole, and that stops at their first difference.)
  const bool same =
      !steps.empty() && t[0].bytes.size() == t[1].bytes.size() && t[0].bytes == t[1].bytes;
  if (same) steps.clear();
  Normalise(steps);
  steps_ = std::move(steps);
  ++revision_;
  stepCount_ = 0;
  for (const StepRange& r : steps_) stepCount_ += std::uint64_t{r.last} - r.first + 1;
  firstStep_ = same ? 0 : first.value_or(0);
  upToDate_ = true;
  return true;
}

std::vector<JsonField> JsonFields(std::string_view json) {
  std::vector<JsonField> out;
  std::size_t i = json.find('{');
  if (i == std::string_view::npos) return out;
  JsonWalker(json).Object(i, "", out);
  return out;
}

std::vector<FieldDifference> DifferingFields(std::string_view jsonA, std::string_view jsonB) {
  const std::vector<JsonField> a = JsonFields(jsonA), b = JsonFields(jsonB);
  std::map<std::string_view, const JsonField*> inB;
  for (const JsonField& f : b) inB.emplace(f.name, &f);
  std::vector<FieldDifference> out;
  std::map<std::string_view, bool> inA;
  for (const JsonField& f : a) {
    inA.emplace(f.name, true);
    auto it = inB.find(f.name);
    if (it == inB.end())
      out.push_back({f.name, f.value, ""});
    else if (it->second->value != f.value)
      out.push_back({f.name, f.value, it->second->value});
  }
  for (const JsonField& f : b)
    if (!inA.count(f.name)) out.push_back({f.name, "", f.value});
  return out;
}

// One of the two runs: a scenario runner with the scenario's reader, made a slice at a time.
class RunComparison::Side {
 public:
  Side(std::string text, CheckpointSpacing spacing)
      : runner_(spacing, false), text_(std::move(text)) {}

  Session& session() { return runner_.session(); }
  void Start() {
    runner_.session().Start();
    reader_ = std::make_unique<ScenarioReader>(text_);
    Fetch();
  }
  bool Done() const { return stopped_ || !next_; }
  const RunEnd& end() const { return end_; }
  std::string_view text() const { return text_; }

  void Advance(std::uint64_t budget) {
    std::uint64_t made = 0;
    while (!Done() && made < budget) {
      const Command& c = *next_;
      if (c.kind == Kind::kStep) {
        if (stepsLeft_ == 0) stepsLeft_ = c.steps;
        const auto now = static_cast<std::uint32_t>(std::min(stepsLeft_, budget - made));
        Command piece = Command::Step(now);
        piece.line = c.line;
        const std::uint32_t before = session().Current();
        const bool going = Make(piece);
        const std::uint32_t ran = session().Current() - before;
        made += ran > 0 ? ran : 1;
        stepsLeft_ -= ran;
        if (!going) return;
        if (ran < now) stepsLeft_ = 0;  // the model's time has ended
        if (stepsLeft_ > 0) continue;
      } else {
        ++made;
        // Saving is left to vantrel-run itself, and state and stats change nothing.
        const bool quiet =
            c.kind == Kind::kSave || c.kind == Kind::kState || c.kind == Kind::kStats;
        if (!quiet && !Make(c)) return;
      }
      Fetch();
    }
  }

  void Finish() {
    const Simulator& sim = runner_.simulator();
    end_.step = sim.record().modelTime;
    end_.bytes = sim.protocol().Size();
  }

 private:
  void Fetch() {
    Command c;
    if (reader_->Next(c))
      next_ = std::move(c);
    else
      next_.reset();
  }
  // Makes one command as vantrel-run does; its messages are kept only when the run stops.
  bool Make(const Command& c) {
    messages_.str("");
    messages_.clear();
    if (runner_.Execute(c, messages_, end_.status)) return true;
    stopped_ = true;
    end_.message = messages_.str();
    while (!end_.message.empty() && end_.message.back() == '\n') end_.message.pop_back();
    return false;
  }

  ScenarioRunner runner_;
  std::string text_;
  std::unique_ptr<ScenarioReader> reader_;
  std::optional<Command> next_;
  std::uint64_t stepsLeft_ = 0;  // of a step command begun in an earlier slice
  std::ostringstream messages_;
  RunEnd end_;
  bool stopped_ = false;
};

// The scenario never needs its text again, and runs the same with nothing logged: it has no
// clear, goto, save, reset or full line, and no run until (whose condition may be on the text)
// or back until.
bool TextCanBeDropped(std::string_view scenario) {
  std::bitset<kKindCount> kinds;
  if (Check(scenario, &kinds)) return false;
  for (Kind k : {Kind::kClear, Kind::kGoto, Kind::kSave, Kind::kReset, Kind::kFull, Kind::kRunUntil,
                 Kind::kBackUntil})
    if (kinds.test(static_cast<std::size_t>(k))) return false;
  return true;
}

struct RunComparison::Dropped {
  std::uint64_t base[2] = {0, 0};   // where each session's text begins in its protocol
  std::uint64_t lines[2] = {0, 0};  // the lines before that
  ByteBuffer spare[2];              // an empty buffer each text goes on in, turn about
  bool walking = false;             // the texts differ: block after block is compared
  ProtocolDifference difference;
  std::unique_ptr<BlockComparer> comparer;
  // The state of each at the first differing step: taken when the run stands there, else made
  // by running the scenario again, begun as soon as the step is known.
  bool statesBegun = false;
  std::string state[2];
  std::future<std::string> again[2];
};

RunComparison::RunComparison(std::string textA, std::string textB, CheckpointSpacing spacing,
                             Texts texts)
    : spacing_(spacing) {
  dropping_ =
      texts == Texts::kDroppedWherePossible && TextCanBeDropped(textA) && TextCanBeDropped(textB);
  if (dropping_) {
    dropped_ = std::make_unique<Dropped>();
    dropped_->comparer = std::make_unique<BlockComparer>(dropped_->difference);
  }
  sides_[0] = std::make_unique<Side>(std::move(textA), spacing);
  sides_[1] = std::make_unique<Side>(std::move(textB), spacing);
}

RunComparison::~RunComparison() = default;

bool RunComparison::UseProtocolStore(const StoreSettings& settings, std::string* error) {
  if (dropping_) return true;  // a slice or two of text, in memory
  bool both = true;
  for (auto& side : sides_) both = side->session().UseProtocolStore(settings, error) && both;
  return both;
}

void RunComparison::Start() {
  if (started_) return;
  started_ = true;
  for (auto& side : sides_) side->Start();
  Sync();
}

Session& RunComparison::session(int side) { return sides_[side]->session(); }

bool RunComparison::Done() const { return started_ && sides_[0]->Done() && sides_[1]->Done(); }

bool RunComparison::Advance(std::uint64_t budget) {
  Start();
  for (auto& side : sides_) side->Advance(budget);
  Sync();
  return Done();
}

std::string_view RunComparison::Text(int side) { return session(side).model().protocol().Bytes(); }

void RunComparison::Sync() {
  if (dropping_) return SyncDropping();
  // How much of each text is as it was when last compared: a clear or an exchange replaced
  // all of it, a shortening the part past its new end.
  std::size_t unchanged = SIZE_MAX;
  for (int s = 0; s < 2; ++s) {
    ProtocolWatch& watch = session(s).protocolWatch();
    std::size_t valid = watch.UnchangedPrefix();
    if (watch.Generation() != generation_[s]) {
      generation_[s] = watch.Generation();
      valid = 0;
    }
    watch.MarkSeen();
    unchanged = std::min(unchanged, valid);
  }
  equalPrefix_ = std::min(equalPrefix_, unchanged);
  if (mismatch_ && *mismatch_ >= unchanged) mismatch_.reset();
  if (mismatch_) return;  // known already: the rest waits for the end
  const std::string_view a = Text(0), b = Text(1);
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t at = FirstMismatch(a, b, std::min(equalPrefix_, n), n);
  if (at < n)
    mismatch_ = at;
  else
    equalPrefix_ = n;
}

// The text before `bytes` is done with: the session's text goes on in the spare buffer, which
// takes the rest first, and the old buffer, emptied, keeps its pages for the next turn.
void RunComparison::Drop(int side, std::size_t bytes) {
  if (bytes == 0) return;
  Dropped& d = *dropped_;
  const std::string_view text = Text(side);
  ByteBuffer& next = d.spare[side];
  next.append(text.data() + bytes, text.size() - bytes);
  session(side).HandOverProtocol(next);
  next.clear();
  d.base[side] += bytes;
}

void RunComparison::SyncDropping() {
  Dropped& d = *dropped_;
  if (!d.walking) {
    // Both texts begin at the same place of their protocols, after the same bytes.
    const std::string_view a = Text(0), b = Text(1);
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t at = FirstMismatch(a, b, 0, n);
    if (at == n && !(Done() && a.size() != b.size())) {
      if (Done()) return;  // the same protocols
      // The same so far: dropped up to the last block begun before the line at the end of both.
      const std::size_t keep = LastBeginMarkerBefore(a, LineStart(a, n)).value_or(0);
      const std::uint64_t lines = CountLineEnds(a.substr(0, keep));
      for (int s = 0; s < 2; ++s) {
        d.lines[s] += lines;
        Drop(s, keep);
      }
      return;
    }
    // They part in the block that holds the line of the first differing byte: from there on,
    // block after block.
    mismatch_ = static_cast<std::size_t>(d.base[0]) + at;
    const std::size_t from = LastBeginMarkerBefore(a, LineStart(a, at)).value_or(0);
    const std::uint64_t lines = CountLineEnds(a.substr(0, from));
    for (int s = 0; s < 2; ++s) {
      d.lines[s] += lines;
      Drop(s, from);
    }
    d.walking = true;
  }
  Walk();
  if (!d.comparer->none()) BeginStates();
}

// The first differing step is known, and final, since a dropped text only grows: the state of
// each there is taken now where its run stands at it, and otherwise made again on a thread of
// its own while the runs go on. Time only goes forward in such a run, so one that has not come
// to the step has ended before it and never had it.
void RunComparison::BeginStates() {
  Dropped& d = *dropped_;
  if (d.statesBegun) return;
  d.statesBegun = true;
  const std::uint32_t k = d.difference.firstStep;
  for (int s = 0; s < 2; ++s) {
    Session& session = this->session(s);
    if (k == session.Current())
      d.state[s] = StateJson(session.model());
    else if (k < session.Current())
      d.again[s] = std::async(std::launch::async, StateAtStep, sides_[s]->text(), k, spacing_);
  }
}

// Compares the blocks both texts hold whole, in the order of their steps, and drops them. A
// block is whole once the next begins, or once its run has ended; steps only rise in a text
// that is dropped, so a block whose step the other text has passed is its alone.
void RunComparison::Walk() {
  Dropped& d = *dropped_;
  std::vector<StepBlock> blocks[2];
  TextAt texts[2];
  for (int s = 0; s < 2; ++s) {
    texts[s] = {Text(s), d.base[s], d.lines[s], 0};
    StepBlocks all(texts[s].text, 0, session(s).model().record().modelTime);
    for (StepBlock b; all.Next(b);) blocks[s].push_back(b);
    if (!sides_[s]->Done() && !blocks[s].empty()) blocks[s].pop_back();  // it may grow yet
  }
  std::size_t i = 0, j = 0;
  for (;;) {
    const bool hasX = i < blocks[0].size(), hasY = j < blocks[1].size();
    if (hasX && hasY) {
      const StepBlock &x = blocks[0][i], &y = blocks[1][j];
      if (x.step == y.step) {
        d.comparer->Both(texts[0], x, texts[1], y);
        ++i;
        ++j;
      } else if (x.step < y.step) {
        d.comparer->Only(true, texts[0], x);
        ++i;
      } else {
        d.comparer->Only(false, texts[1], y);
        ++j;
      }
    } else if (hasX && sides_[1]->Done()) {
      d.comparer->Only(true, texts[0], blocks[0][i++]);
    } else if (hasY && sides_[0]->Done()) {
      d.comparer->Only(false, texts[1], blocks[1][j++]);
    } else {
      break;
    }
  }
  const std::size_t used[2] = {i > 0 ? blocks[0][i - 1].end : 0, j > 0 ? blocks[1][j - 1].end : 0};
  for (int s = 0; s < 2; ++s) {
    // Lines are counted for the first difference's line numbers alone.
    if (d.comparer->none()) d.lines[s] += CountLineEnds(texts[s].text.substr(0, used[s]));
    Drop(s, used[s]);
  }
}

Comparison RunComparison::Finish() {
  Start();
  Sync();
  Comparison out;
  const Simulator& simA = session(0).model();
  const Simulator& simB = session(1).model();
  if (dropping_) {
    if (!dropped_->comparer->none()) BeginStates();
    out.protocol = std::move(dropped_->difference);
    out.protocol.equal = dropped_->comparer->none();
    Normalise(out.protocol.steps);
  } else {
    const std::string_view a = Text(0), b = Text(1);
    const std::size_t n = std::min(a.size(), b.size());
    const std::size_t at = mismatch_ ? *mismatch_ : FirstMismatch(a, b, equalPrefix_, n);
    if (at < n || a.size() != b.size()) {
      // The blocks before the one that holds the first differing line are the same in both.
      const std::size_t from = LastBeginMarkerBefore(a, LineStart(a, at)).value_or(0);
      out.protocol = CompareProtocols(a, b, simA.record().modelTime, simB.record().modelTime, from);
    }
  }
  for (auto& side : sides_) side->Finish();
  out.a = sides_[0]->end();
  out.b = sides_[1]->end();
  if (dropping_) {
    out.a.bytes += dropped_->base[0];
    out.b.bytes += dropped_->base[1];
  }
  out.statsA = StatsJson(simA);
  out.statsB = StatsJson(simB);
  if (!out.protocol.equal) {
    const std::uint32_t k = out.protocol.firstStep;
    for (int s = 0; s < 2 && dropping_; ++s) {
      Dropped& d = *dropped_;
      (s == 0 ? out.stateA : out.stateB) = d.again[s].valid() ? d.again[s].get() : d.state[s];
    }
    for (int s = 0; s < 2 && !dropping_; ++s) {
      Session& session = this->session(s);
      if (k < session.First() || k > session.Current()) continue;
      if (k != session.Current()) session.Goto(k);
      (s == 0 ? out.stateA : out.stateB) = StateJson(session.model());
    }
    if (!out.stateA.empty() && !out.stateB.empty())
      out.stateFields = DifferingFields(out.stateA, out.stateB);
  }
  return out;
}

Comparison CompareRuns(std::string textA, std::string textB, const StoreSettings* store,
                       std::string* storeProblem, RunComparison::Texts texts) {
  RunComparison comparison(std::move(textA), std::move(textB), {}, texts);
  if (store) comparison.UseProtocolStore(*store, storeProblem);
  constexpr std::uint64_t kSlice = 8192;
  while (!comparison.Advance(kSlice)) {
  }
  return comparison.Finish();
}

std::string StateAtStep(std::string_view scenario, std::uint32_t k, CheckpointSpacing spacing) {
  ScenarioRunner runner(spacing, false);
  Session& session = runner.session();
  session.Start();
  // Nothing is logged; the box is set as the scenario has it once the moment is reached.
  session.Do(Command::WriteLog(false));
  bool writeLog = true;
  std::ostringstream messages;
  int status = 0;
  ScenarioReader reader(scenario);
  for (Command c; reader.Next(c);) {
    if (c.kind == Kind::kStep) {
      const std::uint32_t now = session.Current();
      if (now >= k) break;  // a step would leave the moment
      const std::uint32_t steps = std::min(c.steps, k - now);
      Command piece = Command::Step(steps);
      piece.line = c.line;
      if (!runner.Execute(piece, messages, status) || session.Current() != now + steps) break;
      if (steps < c.steps) break;  // the rest of this command's steps leave the moment
    } else if (c.kind == Kind::kWriteLog) {
      writeLog = c.on;
    } else if (c.kind != Kind::kSave && c.kind != Kind::kState && c.kind != Kind::kStats) {
      if (!runner.Execute(c, messages, status)) break;
    }
    messages.str("");
  }
  if (session.Current() != k) return {};
  if (writeLog) session.Do(Command::WriteLog(true));
  return StateJson(session.model());
}

}  // namespace vantrel::session
