#include "session/Compare.h"

#include <algorithm>
#include <cstring>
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

ProtocolDifference CompareProtocols(std::string_view a, std::string_view b, std::uint32_t unmarkedA,
                                    std::uint32_t unmarkedB, std::size_t from) {
  ProtocolDifference d;
  // The same bytes are the same protocol, whatever steps the runs stand at.
  if (from <= std::min(a.size(), b.size()) && a.substr(from) == b.substr(from)) return d;
  StepBlocks blocksA(a, from, unmarkedA), blocksB(b, from, unmarkedB);
  StepBlock x, y;
  bool hasX = blocksA.Next(x), hasY = blocksB.Next(y);
  bool first = true;
  while (hasX || hasY) {
    if (hasX && hasY && x.step == y.step) {
      const std::string_view bx = a.substr(x.begin, x.end - x.begin);
      const std::string_view by = b.substr(y.begin, y.end - y.begin);
      if (bx != by) {
        if (first) {
          // The line in which they part; a block that ends there has no such line.
          const std::size_t n = std::min(bx.size(), by.size());
          const std::size_t at = LineStart(bx, FirstMismatch(bx, by, 0, n));
          d.firstStep = x.step;
          d.stepInA = d.stepInB = true;
          if (at < bx.size()) d.a = LineAt(a, x.begin + at, x.step);
          if (at < by.size()) d.b = LineAt(b, y.begin + at, y.step);
          first = false;
        }
        AddStep(d.steps, x.step);
      }
      hasX = blocksA.Next(x);
      hasY = blocksB.Next(y);
    } else if (hasX && (!hasY || x.step < y.step)) {
      if (first) {
        d.firstStep = x.step;
        d.stepInA = true;
        d.a = LineAt(a, x.begin, x.step);
        first = false;
      }
      AddStep(d.steps, x.step);
      hasX = blocksA.Next(x);
    } else {
      if (first) {
        d.firstStep = y.step;
        d.stepInB = true;
        d.b = LineAt(b, y.begin, y.step);
        first = false;
      }
      AddStep(d.steps, y.step);
      hasY = blocksB.Next(y);
    }
  }
  d.equal = first;
  Normalise(d.steps);
  // Line numbers: the text before `from` is the same in both and is counted once.
  const std::uint64_t before = CountLineEnds(a.substr(0, from));
  for (auto [line, text] : {std::pair{&d.a, a}, std::pair{&d.b, b}})
    if (line->present())
      line->number = 1 + before + CountLineEnds(text.substr(from, line->offset - from));
  return d;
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

RunComparison::RunComparison(std::string textA, std::string textB, CheckpointSpacing spacing) {
  sides_[0] = std::make_unique<Side>(std::move(textA), spacing);
  sides_[1] = std::make_unique<Side>(std::move(textB), spacing);
}

RunComparison::~RunComparison() = default;

bool RunComparison::UseProtocolStore(const StoreSettings& settings, std::string* error) {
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

void RunComparison::Sync() {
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
  const std::string_view a = session(0).model().protocol().Bytes();
  const std::string_view b = session(1).model().protocol().Bytes();
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t at = FirstMismatch(a, b, std::min(equalPrefix_, n), n);
  if (at < n)
    mismatch_ = at;
  else
    equalPrefix_ = n;
}

Comparison RunComparison::Finish() {
  Start();
  Sync();
  Comparison out;
  const Simulator& simA = session(0).model();
  const Simulator& simB = session(1).model();
  const std::string_view a = simA.protocol().Bytes(), b = simB.protocol().Bytes();
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t at = mismatch_ ? *mismatch_ : FirstMismatch(a, b, equalPrefix_, n);
  if (at < n || a.size() != b.size()) {
    // The blocks before the one that holds the first differing line are the same in both.
    const std::size_t from = LastBeginMarkerBefore(a, LineStart(a, at)).value_or(0);
    out.protocol = CompareProtocols(a, b, simA.record().modelTime, simB.record().modelTime, from);
  }
  for (auto& side : sides_) side->Finish();
  out.a = sides_[0]->end();
  out.b = sides_[1]->end();
  out.statsA = StatsJson(simA);
  out.statsB = StatsJson(simB);
  if (!out.protocol.equal) {
    const std::uint32_t k = out.protocol.firstStep;
    for (int s = 0; s < 2; ++s) {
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
                       std::string* storeProblem) {
  RunComparison comparison(std::move(textA), std::move(textB));
  if (store) comparison.UseProtocolStore(*store, storeProblem);
  constexpr std::uint64_t kSlice = 8192;
  while (!comparison.Advance(kSlice)) {
  }
  return comparison.Finish();
}

}  // namespace vantrel::session
