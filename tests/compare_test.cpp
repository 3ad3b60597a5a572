// Comparing two runs: the comparison agrees with a plain line-by-line comparison of the two
// protocols on random pairs of scenarios, equal runs are equal, a late difference is found at
// its step, and vantrel-run --compare answers 0, 1 and 2 as it should.
#include "session/Compare.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "TempDir.h"
#include "protocol/StepBlocks.h"
#include "protocol/StepMarkers.h"
#include "session/CompareReport.h"
#include "session/Scenario.h"
#include "session/ScenarioRunner.h"

namespace vantrel {
namespace {

using session::StepRange;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// --- The plain comparison the real one must agree with --------------------------------------

struct PlainLine {
  std::uint64_t number = 0;  // 0: none
  std::string text;
};

struct Plain {
  bool equal = true;
  std::uint32_t first = 0;
  PlainLine a, b;
  std::vector<StepRange> ranges;
};

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Each line's step: that of the begin marker at or above it; above the first begin marker,
// that of the first marker line there is, less one for a begin marker, or the run's step when
// the text has no marker at all.
std::vector<std::uint32_t> StepsOfLines(const std::vector<std::string>& lines,
                                        std::uint32_t runStep) {
  std::vector<std::uint32_t> steps(lines.size());
  std::optional<std::uint32_t> head;
  for (const std::string& l : lines) {
    if (auto e = StepOfEndMarker(l)) {
      head = *e;
      break;
    }
    if (auto b = StepOfBeginMarker(l)) {
      head = *b > 0 ? *b - 1 : 0;
      break;
    }
  }
  std::optional<std::uint32_t> current;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto b = StepOfBeginMarker(lines[i])) current = *b;
    steps[i] = current ? *current : head.value_or(runStep);
  }
  return steps;
}

Plain PlainCompare(std::string_view a, std::string_view b, std::uint32_t stepA,
                   std::uint32_t stepB) {
  const std::vector<std::string> la = SplitLines(a), lb = SplitLines(b);
  // The same lines are the same protocol, whatever steps their runs stand at.
  if (la == lb) return {};
  const std::vector<std::uint32_t> sa = StepsOfLines(la, stepA), sb = StepsOfLines(lb, stepB);
  // Each step's lines with their numbers.
  using Block = std::vector<std::pair<std::uint64_t, std::string>>;
  std::map<std::uint32_t, Block> ba, bb;
  for (std::size_t i = 0; i < la.size(); ++i) ba[sa[i]].push_back({i + 1, la[i]});
  for (std::size_t i = 0; i < lb.size(); ++i) bb[sb[i]].push_back({i + 1, lb[i]});
  std::map<std::uint32_t, bool> steps;
  for (auto& [k, v] : ba) steps[k] = true;
  for (auto& [k, v] : bb) steps[k] = true;
  Plain p;
  for (auto& [k, unused] : steps) {
    const Block& x = ba[k];
    const Block& y = bb[k];
    bool same = x.size() == y.size();
    for (std::size_t i = 0; same && i < x.size(); ++i) same = x[i].second == y[i].second;
    if (same) continue;
    if (p.equal) {
      p.equal = false;
      p.first = k;
      std::size_t i = 0;
      while (i < x.size() && i < y.size() && x[i].second == y[i].second) ++i;
      if (i < x.size()) p.a = {x[i].first, x[i].second};
      if (i < y.size()) p.b = {y[i].first, y[i].second};
    }
    if (!p.ranges.empty() && p.ranges.back().last + 1 == k)
      p.ranges.back().last = k;
    else
      p.ranges.push_back({k, k});
  }
  return p;
}

// --- Random scenarios ------------------------------------------------------------------------

class ScenarioMaker {
 public:
  explicit ScenarioMaker(std::mt19937_64& gen) : gen_(gen) {}

  // Only lines after which the text is never needed again: no clear, goto, reset (nor save).
  bool streamable = false;

  std::string Line() {
    for (;;) {
      std::string line = AnyLine();
      if (!streamable || (line != "clear" && line != "reset" && line.rfind("goto ", 0) != 0))
        return line;
    }
  }

  std::string AnyLine() {
    switch (Draw(16)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const std::uint32_t n = 1 + Draw(Draw(4) == 0 ? 600 : 60);
        current_ += n;
        latest_ = current_;
        return "step " + std::to_string(n);
      }
      case 4:
        Cut();
        return Draw(2) ? "call up " + std::to_string(Draw(4))
                       : "call down " + std::to_string(1 + Draw(4));
      case 5:
        Cut();
        return "cabin " + std::to_string(Draw(5));
      case 6: {
        const std::uint32_t from = Draw(5), to = (from + 1 + Draw(4)) % 5;
        std::string line = "human " + std::string(Draw(2) ? "*" : "P" + std::to_string(Draw(9))) +
                           " " + std::to_string(from) + " " + std::to_string(to) + " " +
                           std::to_string(1 + Draw(400));
        if (Draw(3) == 0) line += " " + std::to_string(current_ + Draw(50));
        Cut();
        return line;
      }
      case 7:
        Cut();
        return "human-cancel";
      case 8:
        Cut();
        return std::string("live ") + (Draw(2) ? "on" : "off");
      case 9:
        Cut();
        return std::string("writelog ") + (Draw(3) ? "on" : "off");
      case 10: {
        std::string line = "rand";
        for (std::uint32_t i = 0, n = 1 + Draw(8); i < n; ++i)
          line += " " + std::to_string(Draw(32768));
        Cut();
        return line;
      }
      case 11:
        Cut();
        return "seed " + std::to_string(Draw(1000));
      case 12:
        Cut();
        return "clear";
      case 13:
        if (Draw(4)) return "state";
        current_ = latest_ = 1;
        return "reset";
      case 14:
      case 15:
        if (latest_ > 1) {
          current_ = 1 + Draw(latest_);
          return "goto " + std::to_string(current_);
        }
        return "stats";
    }
    return "state";
  }

  std::string Scenario(std::size_t lines) {
    current_ = latest_ = 1;
    std::string text = "seed " + std::to_string(Draw(100)) + "\n";
    if (Draw(3) == 0) text += "timeout TDoors " + std::to_string(3 + Draw(40)) + "\n";
    for (std::size_t i = 0; i < lines; ++i) text += Line() + "\n";
    return text;
  }

  // The scenario with one to three of its lines changed, left out or added to.
  std::string Mutated(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (std::uint32_t m = 0, n = 1 + Draw(3); m < n; ++m) {
      const std::size_t at = 1 + Draw(static_cast<std::uint32_t>(lines.size()));
      switch (Draw(3)) {
        case 0:
          lines.insert(lines.begin() + static_cast<long>(at), Line());
          break;
        case 1:
          if (at < lines.size()) lines.erase(lines.begin() + static_cast<long>(at));
          break;
        case 2:
          if (at < lines.size()) lines[at] = Line();
          break;
      }
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }

  std::uint32_t Draw(std::uint32_t n) { return static_cast<std::uint32_t>(gen_() % n); }

 private:
  void Cut() { latest_ = current_; }
  std::mt19937_64& gen_;
  std::uint32_t current_ = 1, latest_ = 1;
};

struct Alone {
  std::string protocol;
  std::uint32_t step = 0;
};

Alone RunAlone(const std::string& text) {
  session::ScenarioRunner runner;
  std::ostringstream err;
  runner.RunText(text, err);
  return {std::string(runner.simulator().protocol().Bytes()),
          runner.simulator().record().modelTime};
}

void ExpectAgrees(const session::ProtocolDifference& d, const Plain& p, const std::string& what) {
  ASSERT_EQ(d.equal, p.equal) << what;
  if (p.equal) {
    EXPECT_TRUE(d.steps.empty()) << what;
    return;
  }
  EXPECT_EQ(d.firstStep, p.first) << what;
  EXPECT_EQ(d.a.number, p.a.number) << what;
  EXPECT_EQ(d.a.text, p.a.text) << what;
  EXPECT_EQ(d.b.number, p.b.number) << what;
  EXPECT_EQ(d.b.text, p.b.text) << what;
  EXPECT_EQ(session::RangesText(d.steps), session::RangesText(p.ranges)) << what;
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The alignment a window keeps, found as the window finds it: text A growing a few lines at a
// time while B stands whole, a small budget of bytes a call. At every length it agrees with the
// two texts compared whole, at the end with the plain comparison, and every byte of A lies in
// the block of its step.
void ExpectAlignmentAgrees(std::string_view a, std::uint32_t stepA, std::string_view b,
                           std::uint32_t stepB, const Plain& plain, std::mt19937_64& gen,
                           const std::string& what) {
  session::ProtocolAlignment alignment;
  const std::size_t budget = 1 + gen() % 3000;
  std::vector<std::size_t> cuts;
  for (std::size_t at = a.find('\n'); at != std::string_view::npos; at = a.find('\n', at + 1))
    if (gen() % 40 == 0) cuts.push_back(at + 1);
  cuts.push_back(a.size());
  for (std::size_t cut : cuts) {
    const std::string_view part = a.substr(0, cut);
    const bool whole = cut == a.size();
    int calls = 0;
    while (!alignment.Update({part, stepA, 0, 0, whole}, {b, stepB, 0, 0, true}, budget)) ++calls;
    // The budget pays for each byte of A read twice (cut into its steps' blocks, then compared)
    // and each byte of B once (cut into blocks).
    ASSERT_LE(calls, static_cast<int>((2 * a.size() + b.size()) / budget + 2)) << what;
    const session::ProtocolDifference d = session::CompareProtocols(part, b, stepA, stepB);
    ASSERT_EQ(session::RangesText(alignment.steps()), session::RangesText(d.steps))
        << "A cut at " << cut << ", " << what;
    if (!d.equal) {
      EXPECT_EQ(alignment.firstStep(), d.firstStep) << what;
    }
  }
  ASSERT_EQ(alignment.equal(), plain.equal) << what;
  if (!plain.equal) {
    EXPECT_EQ(alignment.firstStep(), plain.first) << what;
  }
  StepBlocks blocks(a, 0, stepA);
  std::optional<std::uint32_t> firstAt;
  for (StepBlock block; blocks.Next(block);) {
    ASSERT_EQ(alignment.StepAt(0, block.begin), block.step) << what;
    ASSERT_EQ(alignment.StepAt(0, block.end - 1), block.step) << what;
    ASSERT_EQ(alignment.Differs(block.step), std::any_of(plain.ranges.begin(), plain.ranges.end(),
                                                         [&](const StepRange& r) {
                                                           return r.first <= block.step &&
                                                                  block.step <= r.last;
                                                         }) &&
                                                 !plain.equal)
        << what;
  }
}

TEST(Compare, AgreesWithAPlainLineByLineComparisonOnRandomPairs) {
  const std::uint64_t seed = EnvNumber("VANTREL_PROPERTY_SEED", std::random_device{}());
  const std::uint64_t pairs = EnvNumber("VANTREL_PROPERTY_SCENARIOS", 60);
  std::cout << "VANTREL_PROPERTY_SEED=" << seed << "\n";
  std::mt19937_64 gen(seed);
  ScenarioMaker maker(gen);
  int differing = 0, equal = 0;
  int dropped = 0;
  for (std::uint64_t i = 0; i < pairs; ++i) {
    maker.streamable = maker.Draw(2) == 0;
    std::string a = maker.Scenario(10 + maker.Draw(40));
    std::string b;
    switch (maker.Draw(5)) {
      case 0:
        b = a;
        break;
      case 1:
        b = maker.Scenario(10 + maker.Draw(40));
        break;
      default:
        b = maker.Mutated(a);
    }
    // A mutation can leave a goto out of range; such a pair is drawn again.
    if (session::Check(a) || session::Check(b)) {
      --i;
      continue;
    }
    const Alone ra = RunAlone(a), rb = RunAlone(b);
    const Plain plain = PlainCompare(ra.protocol, rb.protocol, ra.step, rb.step);
    (plain.equal ? equal : differing) += 1;
    const std::string what = "pair " + std::to_string(i) + "\n--- A\n" + a + "--- B\n" + b;

    // Run side by side in slices of a random size: each protocol is the one its run alone
    // writes, and the comparison agrees with the plain one.
    session::RunComparison comparison(a, b);
    const std::uint64_t slice = 1 + maker.Draw(maker.Draw(2) ? 50 : 3000);
    while (!comparison.Advance(slice)) {
    }
    ASSERT_EQ(comparison.session(0).model().protocol().Bytes(), ra.protocol) << what;
    ASSERT_EQ(comparison.session(1).model().protocol().Bytes(), rb.protocol) << what;
    const session::Comparison c = comparison.Finish();
    ExpectAgrees(c.protocol, plain, what);
    EXPECT_EQ(c.a.step, ra.step) << what;
    EXPECT_EQ(c.b.step, rb.step) << what;

    // The texts compared whole agree too.
    ExpectAgrees(session::CompareProtocols(ra.protocol, rb.protocol, ra.step, rb.step), plain,
                 what);
    ExpectAlignmentAgrees(ra.protocol, ra.step, rb.protocol, rb.step, plain, gen, what);

    // Where neither needs its text again, the texts can be dropped as they are compared: the
    // comparison is the same, and so are the states at the first difference, found by running
    // the scenarios again.
    session::RunComparison dropping(a, b, {}, session::RunComparison::Texts::kDroppedWherePossible);
    while (!dropping.Advance(slice)) {
    }
    const session::Comparison cd = dropping.Finish();
    if (!dropping.DropsTexts()) continue;
    ++dropped;
    ExpectAgrees(cd.protocol, plain, "dropped, " + what);
    EXPECT_EQ(cd.protocol.a.offset, c.protocol.a.offset) << what;
    EXPECT_EQ(cd.protocol.b.offset, c.protocol.b.offset) << what;
    EXPECT_EQ(cd.stateA, c.stateA) << what;
    EXPECT_EQ(cd.stateB, c.stateB) << what;
    EXPECT_EQ(cd.statsA, c.statsA) << what;
    EXPECT_EQ(cd.statsB, c.statsB) << what;
    EXPECT_EQ(cd.a.bytes, ra.protocol.size()) << what;
    EXPECT_EQ(cd.b.bytes, rb.protocol.size()) << what;
    // The sessions held no more than the blocks being compared and a slice.
    EXPECT_LE(dropping.session(0).model().protocol().Size(), ra.protocol.size()) << what;
  }
  // The pairs must have held both kinds, and pairs whose texts were dropped.
  EXPECT_GT(differing, 0);
  EXPECT_GT(equal, 0);
  EXPECT_GT(dropped, 0);
}

// --- Cases by hand ---------------------------------------------------------------------------

// A text that changes other than by growing is found again from its start: shortened (a move
// back), cleared and written anew, or exchanged for another of any length. Each time the
// alignment is that of the two texts as they stand, compared whole.
TEST(Compare, TheAlignmentFollowsATextShortenedClearedOrExchanged) {
  const Alone b = RunAlone("call up 0\nstep 60\ncabin 3\nstep 60\n");
  const Alone early = RunAlone("call up 0\nstep 40\ncabin 2\nstep 80\n");
  const Alone late = RunAlone("call up 0\nstep 60\ncabin 3\nstep 70\n");
  const Alone cleared = RunAlone("call up 0\nstep 50\nclear\nstep 70\n");
  struct Change {
    const char* what;
    std::string_view text;
    std::uint32_t step;
    std::uint64_t generation, shortenings;
  };
  const std::string_view shortened =
      std::string_view(late.protocol).substr(0, early.protocol.size() / 2);
  const Change changes[] = {
      {"the first text", early.protocol, early.step, 0, 0},
      {"exchanged for a longer one", late.protocol, late.step, 1, 0},
      {"shortened", shortened, 90, 1, 1},
      {"written anew after a clear, as long again", cleared.protocol, cleared.step, 2, 1},
      {"exchanged for one as long as the other", b.protocol, b.step, 3, 1},
  };
  session::ProtocolAlignment alignment;
  for (const Change& c : changes) {
    while (!alignment.Update({c.text, c.step, c.generation, c.shortenings, false},
                             {b.protocol, b.step, 0, 0, true}, 4096)) {
    }
    const session::ProtocolDifference whole =
        session::CompareProtocols(c.text, b.protocol, c.step, b.step);
    EXPECT_EQ(session::RangesText(alignment.steps()), session::RangesText(whole.steps)) << c.what;
    EXPECT_EQ(alignment.equal(), whole.equal) << c.what;
    StepBlocks blocks(c.text, 0, c.step);
    std::size_t n = 0;
    for (StepBlock block; blocks.Next(block); ++n)
      EXPECT_EQ(alignment.StepAt(0, block.begin), block.step) << c.what;
    EXPECT_EQ(alignment.blocks(0).size(), n) << c.what;
  }
  EXPECT_TRUE(alignment.equal());
}

// The same bytes are the same protocol though the runs stand at other steps: here a text with
// no marker, its one block at the step each run stands at, whole or still growing.
TEST(Compare, TheAlignmentTakesTheSameBytesAtOtherStepsAsEqual) {
  const Alone a = RunAlone("step 2\nwritelog off\nclear\nstep 5\nwritelog on\ncall up 3\n");
  const Alone b = RunAlone("step 2\nwritelog off\nclear\nstep 9\nwritelog on\ncall up 3\n");
  ASSERT_EQ(a.protocol, b.protocol);
  ASSERT_NE(a.step, b.step);
  ASSERT_TRUE(session::CompareProtocols(a.protocol, b.protocol, a.step, b.step).equal);
  for (const bool whole : {true, false}) {
    session::ProtocolAlignment alignment;
    while (!alignment.Update({a.protocol, a.step, 0, 0, whole}, {b.protocol, b.step, 0, 0, true},
                             16)) {
    }
    ASSERT_EQ(alignment.blocks(0).size(), 1u);
    EXPECT_NE(alignment.blocks(0)[0].step, alignment.blocks(1)[0].step);
    EXPECT_TRUE(alignment.equal()) << whole << ": " << session::RangesText(alignment.steps());
  }
  // A line more in one: they differ again.
  const std::string longer = a.protocol + a.protocol;
  session::ProtocolAlignment alignment;
  while (!alignment.Update({longer, a.step, 0, 0, true}, {b.protocol, b.step, 0, 0, true})) {
  }
  EXPECT_FALSE(alignment.equal());
}

TEST(Compare, TwoEqualRunsHaveNoDifference) {
  const std::string text = "seed 4\nlive on\nstep 3000\nclear\nstep 10\ncall up 0\n";
  const session::Comparison c = session::CompareRuns(text, text);
  EXPECT_TRUE(c.protocol.equal);
  EXPECT_TRUE(c.protocol.steps.empty());
  EXPECT_FALSE(c.protocol.a.present());
  EXPECT_FALSE(c.protocol.b.present());
  EXPECT_EQ(c.statsA, c.statsB);
  EXPECT_EQ(c.a.bytes, c.b.bytes);
  EXPECT_GT(c.a.bytes, 0u);
}

TEST(Compare, ADifferenceInALateStepAloneIsFoundAtThatStep) {
  const std::string a = "seed 9\nstep 20000\n";
  // The same but for one call at step 19990, in a lift that stands idle: only that step and
  // those after it can differ.
  const std::string b = "seed 9\nstep 19989\ncall down 4\nstep 11\n";
  const Alone ra = RunAlone(a), rb = RunAlone(b);
  for (auto texts : {session::RunComparison::Texts::kKept,
                     session::RunComparison::Texts::kDroppedWherePossible}) {
    session::RunComparison comparison(a, b, {}, texts);
    EXPECT_EQ(comparison.DropsTexts(), texts != session::RunComparison::Texts::kKept);
    std::uint64_t slices = 0, sliceOfDifference = 0;
    while (!comparison.Advance(1000)) {
      ++slices;
      if (!sliceOfDifference && comparison.KnownDifference()) sliceOfDifference = slices;
    }
    // Known while the runs went on, in the slice that made step 19990 (the 20th).
    EXPECT_EQ(sliceOfDifference, 20u);
    const session::Comparison c = comparison.Finish();
    ASSERT_FALSE(c.protocol.equal);
    EXPECT_EQ(c.protocol.firstStep, 19990u);
    ASSERT_FALSE(c.protocol.steps.empty());
    EXPECT_EQ(c.protocol.steps.front().first, 19990u);
    EXPECT_EQ(c.protocol.steps.back().last, 20001u);
    // A ends step 19990 where B's call is written.
    EXPECT_EQ(c.protocol.a.text, SplitLines(ra.protocol)[c.protocol.a.number - 1]);
    EXPECT_EQ(StepOfEndMarker(c.protocol.a.text), 19990u);
    EXPECT_EQ(c.protocol.b.text, SplitLines(rb.protocol)[c.protocol.b.number - 1]);
    EXPECT_EQ(c.protocol.a.number, c.protocol.b.number);
    // The state of each at step 19990 differs in the calls.
    ASSERT_FALSE(c.stateA.empty());
    ASSERT_FALSE(c.stateB.empty());
    EXPECT_NE(c.stateA.find("\"time\":19990,"), std::string::npos) << c.stateA;
    bool calls = false;
    for (const auto& f : c.stateFields) calls = calls || f.name == "calls";
    EXPECT_TRUE(calls);
    EXPECT_EQ(c.a.bytes, ra.protocol.size());
  }
}

TEST(Compare, TextsAreDroppedOnlyWhereNeitherScenarioNeedsThemAgain) {
  const std::string plain = "seed 2\nlive on\nstep 50\nbreak A2=reopening\nstate\nstats\n";
  const struct {
    std::string line;
    bool dropped;
  } cases[] = {
      {"", true},
      {"writelog off\n", true},
      {"clear\n", false},
      {"goto 3\n", false},
      {"save /dev/null\n", false},
      {"reset\n", false},
      {"full 100\n", false},
      {"run until A2=reopening max 40\n", false},
      {"back until A0=2\n", false},
  };
  for (const auto& c : cases) {
    for (bool inA : {true, false}) {
      const std::string other = plain + c.line;
      ASSERT_FALSE(session::Check(other)) << *session::Check(other);
      session::RunComparison comparison(inA ? other : plain, inA ? plain : other, {},
                                        session::RunComparison::Texts::kDroppedWherePossible);
      EXPECT_EQ(comparison.DropsTexts(), c.dropped) << c.line;
    }
  }
}

TEST(Compare, AStepOnlyOneRunHasIsADifferenceWithNoLineInTheOther) {
  const session::Comparison c = session::CompareRuns("step 5\n", "step 7\n");
  ASSERT_FALSE(c.protocol.equal);
  // Both end step 6's block differently: A stops inside it, B goes on to step 7 and 8.
  EXPECT_EQ(c.protocol.firstStep, 6u);
  EXPECT_TRUE(c.protocol.stepInA);
  EXPECT_TRUE(c.protocol.stepInB);
  EXPECT_FALSE(c.protocol.a.present());
  EXPECT_EQ(StepOfEndMarker(c.protocol.b.text), 6u);
  EXPECT_EQ(session::RangesText(c.protocol.steps), "6-8");
  // A stands at step 6 at its end, B passed through it: both have a moment there.
  EXPECT_FALSE(c.stateA.empty());
  EXPECT_FALSE(c.stateB.empty());
  // The stats differ in the step count alone.
  EXPECT_NE(c.statsA, c.statsB);
  const std::string report = session::CompareReportText(c, true);
  EXPECT_NE(report.find("first difference: step 6\n"), std::string::npos) << report;
  EXPECT_NE(report.find("differing steps: 6-8 (3 steps)\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  steps: 6 -> 8 (+2)\n"), std::string::npos) << report;
}

TEST(Compare, TextBeforeTheFirstMarkerBelongsToTheStepItEnds) {
  const auto begin = [](int k) {
    return ">>>>> \xD8\xE0\xE3 " + std::to_string(k) + ". \xCD\xE0\xF7\xE0\xEB\xEE >>>>>\r\n";
  };
  const auto end = [](int k) {
    return "<<<<< \xD8\xE0\xE3 " + std::to_string(k) + ". \xCA\xEE\xED\xE5\xF6 <<<<<\r\n";
  };
  struct Case {
    std::string text;
    std::vector<std::pair<std::uint32_t, std::string>> blocks;  // step and bytes
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {{42, "a\r\nb\r\n"}}},
      {"a\r\n" + end(7) + begin(8) + "b\r\n", {{7, "a\r\n" + end(7)}, {8, begin(8) + "b\r\n"}}},
      {"a\r\n" + begin(8) + "b\r\n", {{7, "a\r\n"}, {8, begin(8) + "b\r\n"}}},
      {begin(1) + "x\r\n" + end(1) + begin(2), {{1, begin(1) + "x\r\n" + end(1)}, {2, begin(2)}}},
      // A line that only looks like a marker is text of its block.
      {begin(3) + ">>>>> \xD8\xE0\xE3 x\r\n", {{3, begin(3) + ">>>>> \xD8\xE0\xE3 x\r\n"}}},
  };
  for (const Case& c : cases) {
    StepBlocks blocks(c.text, 0, 42);
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (StepBlock b; blocks.Next(b);)
      got.push_back({b.step, c.text.substr(b.begin, b.end - b.begin)});
    EXPECT_EQ(got, c.blocks) << c.text;
    EXPECT_EQ(CountLineEnds(c.text),
              static_cast<std::uint64_t>(std::count(c.text.begin(), c.text.end(), '\n')));
  }
}

TEST(Compare, FieldsOfTheRunnersObjects) {
  const std::string json =
      R"({"a":1,"b":{"c":2.5,"d":[1,2]},"e":[{"f":3},{"f":4}],"g":[["x","y\"z"],[]],"h":"s,t"})";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "1"},      {"b.c", "2.5"},  {"b.d", "[1,2]"},
      {"e[0].f", "3"}, {"e[1].f", "4"}, {"g[0]", R"(["x","y\"z"])"},
      {"g[1]", "[]"},  {"h", "\"s,t\""}};
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& f : session::JsonFields(json)) got.push_back({f.name, f.value});
  EXPECT_EQ(got, expected);

  const auto differing = session::DifferingFields(R"({"a":1,"b":[0,1],"c":{"d":2}})",
                                                  R"({"a":1,"b":[0,2],"c":{"d":3},"e":4})");
  std::vector<std::string> names;
  for (const auto& f : differing) names.push_back(f.name + "=" + f.a + "/" + f.b);
  EXPECT_EQ(names, (std::vector<std::string>{"b=[0,1]/[0,2]", "c.d=2/3", "e=/4"}));
}

// --- vantrel-run --compare ---------------------------------------------------------------------

struct ToolResult {
  int status = -1;
  std::string out, err;
};

ToolResult RunTool(const TempDir& dir, const std::string& args) {
  const std::string out = (dir.path / "out").string(), err = (dir.path / "err").string();
  const std::string line = "cd " + dir.path.string() + " && " + VANTREL_RUN + " " + args + " >" +
                           out + " 2>" + err + " </dev/null";
  const int raw = std::system(line.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

TEST(VantrelRunCompare, ExitStatusAndReport) {
  TempDir dir;
  WriteFile(dir.path / "a.scenario", "seed 9\nstep 300\n");
  WriteFile(dir.path / "b.scenario", "seed 9\nstep 200\ncall down 4\nstep 100\n");
  WriteFile(dir.path / "bad.scenario", "step 3\nbogus\n");
  // A clear: the texts are kept whole, not dropped.
  WriteFile(dir.path / "clear.scenario", "seed 9\nstep 150\nclear\nstep 150\n");
  // The line that ends step 201 in A, where B's call is written.
  const std::vector<std::string> linesA = SplitLines(RunAlone("seed 9\nstep 300\n").protocol);
  std::size_t end201 = 0;
  while (end201 < linesA.size() && StepOfEndMarker(linesA[end201]) != 201u) ++end201;
  const std::string endLine = std::to_string(end201 + 1);
  struct Case {
    std::string args;
    int status;
    std::string out;  // a part of standard output; empty: nothing at all
    std::string err;  // a part of standard error; empty: nothing at all
  };
  const Case cases[] = {
      {"--compare a.scenario a.scenario", 0, "the protocols are equal (", ""},
      {"--compare --json a.scenario a.scenario", 0, "{\"equal\":true,\"first\":null,\"steps\":[],",
       ""},
      {"--compare a.scenario b.scenario", 1, "first difference: step 201\n", ""},
      {"--compare --english a.scenario b.scenario", 1,
       "  A, line " + endLine + ": <<<<< Step 201. End <<<<<\n", ""},
      {"--compare a.scenario b.scenario", 1,
       "  A, line " + endLine +
           ": <<<<< \u0428\u0430\u0433 201. \u041a\u043e\u043d\u0435\u0446 <<<<<\n",
       ""},
      {"--compare --json a.scenario b.scenario", 1, "{\"equal\":false,\"first\":{\"step\":201,",
       ""},
      {"--compare clear.scenario clear.scenario", 0, "the protocols are equal (", ""},
      {"--compare clear.scenario a.scenario", 1, "first difference: step 1\n", ""},
      {"--compare a.scenario missing.scenario", 2, "",
       "vantrel-run: cannot read \"missing.scenario\": No such file or directory\n"},
      {"--compare a.scenario bad.scenario", 2, "",
       "vantrel-run: bad.scenario: line 2: unknown command \"bogus\"\n"},
      {"--compare a.scenario", 2, "", "vantrel-run: --compare needs two scenarios, not 1\n"},
      {"--compare - -", 2, "", "vantrel-run: --compare reads standard input once at most\n"},
      {"--json a.scenario", 2, "", "vantrel-run: --json goes with --compare\n"},
      {"--compare --graphs=dot a.scenario b.scenario", 2, "", "--compare and --graphs go alone"},
  };
  for (const Case& c : cases) {
    const ToolResult r = RunTool(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    if (c.out.empty())
      EXPECT_EQ(r.out, "") << c.args;
    else
      EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << ":\n" << r.out;
    if (c.err.empty())
      EXPECT_EQ(r.err, "") << c.args;
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ":\n" << r.err;
  }
  // A report that cannot be written.
  const std::string line = std::string("cd ") + dir.path.string() + " && " + VANTREL_RUN +
                           " --compare a.scenario b.scenario >&- 2>err";
  const int raw = std::system(line.c_str());
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_NE(ReadFile(dir.path / "err").find("cannot write the report"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
