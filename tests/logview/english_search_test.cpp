// Search in the English rendering, block by block on several threads, against a plain search
// of the whole English text line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "app/logview/CodePage.h"
#include "app/logview/EnglishSearch.h"
#include "protocol/Translate.h"

namespace vantrel {
namespace {

using logtest::Cp;
using logview::ByteFinder;
using logview::CodePage1251;
using logview::KindBit;
using logview::TextPlace;

// The vectors are parallel to the index: entry n holds the English text and the kind of line n,
// hidden or not. A filter change therefore needs no rebuilding.
struct EnglishRig {
  logtest::LiveModel model{11};
  logview::LineIndex index;
  std::vector<std::string> english;  // every line's English, in the protocol's code page
  std::vector<LineKind> kinds;
  EnglishRig() {
    model.Steps(6000);  // about 60,000 lines: several blocks
    const std::string_view t = model.sim.protocol().Bytes();
    index.Extend(t);
    for (logview::LineIndex::Walker w(index, t, 0); !w.AtEnd(); w.Advance()) {
      const auto& l = w.Current();
      english.emplace_back();
      // The slice stops at l.end, so the line end is left out and no pattern can match across two
      // entries.
      AppendEnglishLine(t.substr(l.begin, l.end - l.begin), english.back());
      kinds.push_back(l.kind);
    }
  }
  std::string_view text() const { return model.sim.protocol().Bytes(); }

  // Every match start in the shown lines, in order, found by folding and comparing everywhere.
  std::vector<TextPlace> AllMatches(const std::string& pattern) const {
    const auto& fold = CodePage1251::Get().Fold();
    std::vector<TextPlace> out;
    for (std::size_t n = 0; n < english.size(); ++n) {
      // Hidden lines are skipped but still numbered, so the places stay protocol line numbers
      // under every mask.
      if (!index.Shows(kinds[n])) continue;
      const std::string& s = english[n];
      for (std::size_t i = 0; i + pattern.size() <= s.size(); ++i) {
        bool ok = true;
        for (std::size_t k = 0; k < pattern.size() && ok; ++k)
          ok = fold[static_cast<unsigned char>(s[i + k])] ==
               fold[static_cast<unsigned char>(pattern[k])];
        if (ok) out.push_back({n, i});
      }
    }
    return out;
  }
};

// Built once, on first use, because simulating and translating 6000 steps is slow. The tests share
// it, so one that changes the mask must put it back.
EnglishRig& Rig() {
  static EnglishRig rig;
  return rig;
}

TEST(EnglishSearch, MatchesThePlainSearchForwardAndBackwardFromAnyPlace) {
  EnglishRig& rig = Rig();
  ASSERT_GT(rig.english.size(), 40000u);
  const std::string patterns[] = {
      "Passenger Human#5", "RETURNED 1", "kept state 2",    "z4_0(",
      "Step 5999. End",    Cp("вверх"),  "decided to walk", "no such text"};
  const logview::KindMask masks[] = {logview::kAllKinds,
                                     KindBit(LineKind::kEvent) | KindBit(LineKind::kStep)};
  const std::size_t n = rig.english.size();
  // The places cover the very start, the inside of lines and {n, 0}, one past the last line, where
  // the forward range is empty and the wrapped one covers everything.
  const TextPlace places[] = {{0, 0}, {1, 3}, {n / 3, 5}, {n / 2, 0}, {n - 2, 4}, {n, 0}};
  const TextPlace end{n, 0};
  for (logview::KindMask mask : masks) {
    rig.index.SetMask(mask);
    for (const std::string& pattern : patterns) {
      ByteFinder finder(pattern, CodePage1251::Get().Fold());
      const std::vector<TextPlace> all = rig.AllMatches(pattern);
      for (TextPlace at : places) {
        // Forward from `at` to the end, and the wrapped part from the start up to `at`.
        std::optional<TextPlace> want, wantWrapped, wantBack, wantBackWrapped;
        for (const TextPlace& p : all) {
          if (!want && p >= at) want = p;
          if (!wantWrapped && p < at) wantWrapped = p;
          if (p < at) wantBack = p;
          if (p >= at) wantBackWrapped = p;
        }
        const std::string what = pattern + " mask " + std::to_string(mask) + " at " +
                                 std::to_string(at.line) + ":" + std::to_string(at.column);
        // The lower bound is inclusive and the upper one exclusive in both directions, so a match
        // starting exactly at `at` belongs to the part after it and is not reported twice.
        EXPECT_EQ(FindEnglishForward(rig.text(), rig.index, finder, at, end), want) << what;
        EXPECT_EQ(FindEnglishForward(rig.text(), rig.index, finder, {0, 0}, at), wantWrapped)
            << what;
        EXPECT_EQ(FindEnglishBackward(rig.text(), rig.index, finder, at, {0, 0}), wantBack) << what;
        EXPECT_EQ(FindEnglishBackward(rig.text(), rig.index, finder, end, at), wantBackWrapped)
            << what;
      }
      // Checked with all kinds shown, because the narrower mask can hide every line a pattern
      // occurs in.
      if (mask == logview::kAllKinds) {
        EXPECT_EQ(all.empty(), pattern == "no such text" || pattern == Cp("вверх")) << pattern;
      }
    }
  }
  // The other test uses the same rig and expects all lines to be shown.
  rig.index.SetMask(logview::kAllKinds);
}

TEST(EnglishSearch, FindsNoRussianMessageTextAndNothingAcrossLines) {
  const EnglishRig& rig = Rig();
  // The last pattern could match only if neighbouring lines were searched as one text joined by
  // LF.
  for (const std::string& pattern : {Cp("Автомат"), Cp("вернул"), std::string("0\nAutomaton")}) {
    ByteFinder finder(pattern, CodePage1251::Get().Fold());
    EXPECT_FALSE(
        FindEnglishForward(rig.text(), rig.index, finder, {0, 0}, {rig.english.size(), 0}));
  }
}

}  // namespace
}  // namespace vantrel
