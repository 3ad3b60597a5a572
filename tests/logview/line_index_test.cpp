// The line index against an independent split and classification of real protocols.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "LogTestSupport.h"
#include "app/logview/LineIndex.h"

namespace vantrel {
namespace {

using logtest::Cp;
using logtest::ReferenceLines;
using logview::KindBit;
using logview::LineIndex;

// Every line of the index matches the reference: bounds and kind; offsets map back.
// After a truncation the longest line's length is only an upper bound.
void ExpectMatchesReference(const LineIndex& index, std::string_view text,
                            bool exactLongest = true) {
  auto ref = ReferenceLines(text);
  ASSERT_EQ(index.LineCount(), ref.size());
  std::size_t longest = 0;
  LineIndex::Walker w(index, text, 0);
  for (std::size_t i = 0; i < ref.size(); ++i, w.Advance()) {
    ASSERT_FALSE(w.AtEnd());
    const auto& line = w.Current();
    ASSERT_EQ(line.begin, ref[i].begin) << "line " << i;
    ASSERT_EQ(line.end, ref[i].end) << "line " << i;
    ASSERT_EQ(line.next, ref[i].next) << "line " << i;
    ASSERT_EQ(line.kind, ref[i].kind)
        << "line " << i << ": " << Cp1251ToUtf8(text.substr(line.begin, line.end - line.begin));
    longest = std::max(longest, ref[i].end - ref[i].begin);
  }
  EXPECT_TRUE(w.AtEnd());
  if (exactLongest)
    EXPECT_EQ(index.MaxLineLength(), longest);
  else
    EXPECT_GE(index.MaxLineLength(), longest);
  for (std::size_t i = 0; i < ref.size(); i += 37) {
    EXPECT_EQ(index.LineOfOffset(text, ref[i].begin), i);
    EXPECT_EQ(index.LineOfOffset(text, ref[i].next - 1), i);
    EXPECT_EQ(index.LineAt(text, i).begin, ref[i].begin);
  }
}

TEST(LineClassify, KnowsEachFamilyByItsBytes) {
  struct Case {
    const char* utf8;
    NestedState nestedBefore;
    LineKind kind;
    NestedState nestedAfter;
  };
  const Case cases[] = {
      {">>>>> Шаг 3. Начало >>>>>", 0, LineKind::kStep, 0},
      {"<<<<< Шаг 2. Конец <<<<<", 1, LineKind::kStep, 1},
      {" ** Пассажир Человек 1 вошёл в лифт на этаже 2", 0, LineKind::kEvent, 0},
      {" Автомат A0 запущен в состоянии 0 с событием e1", 2, LineKind::kA0, 0},
      {"    x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 0", 1, LineKind::kA0, 1},
      {"    Автомат A1 запущен в состоянии 0 с событием e2", 0, LineKind::kA1, 1},
      {"    Автомат A2 завершил работу в состоянии 1", 1, LineKind::kA2, 2},
      {"       z1_2: Закрыть дверь на текущем этаже на единицу", 2, LineKind::kA2, 2},
      {"       x3_0: Лифт разогнан? - вернул 1", 1, LineKind::kA1, 1},
      // A nested line with no nested frame open, or a run line at a wrong depth.
      {"       x3_0: Лифт разогнан? - вернул 1", 0, LineKind::kOther, 0},
      {"    Автомат A0 запущен в состоянии 0 с событием e1", 0, LineKind::kOther, 0},
      {" Автомат A1 запущен в состоянии 0 с событием e1", 0, LineKind::kOther, 0},
      {"", 0, LineKind::kOther, 0},
      {"something else", 1, LineKind::kOther, 1},
      {"  ** two spaces", 0, LineKind::kOther, 0},
  };
  for (const Case& c : cases) {
    NestedState nested = c.nestedBefore;
    EXPECT_EQ(ClassifyLine(Cp(c.utf8), nested), c.kind) << c.utf8;
    EXPECT_EQ(nested, c.nestedAfter) << c.utf8;
  }
}

TEST(LineIndex, MatchesReferenceOnARealProtocolIndexedInOneGo) {
  logtest::LiveModel model;
  model.Steps(600);
  model.sim.OnCabinCall(4);
  model.sim.OnFloorCall(true, 0);
  model.Steps(100);
  std::string_view text = model.sim.protocol().Bytes();
  LineIndex index;
  index.Extend(text);
  ExpectMatchesReference(index, text);
  // Every family occurs in a run of this length.
  auto ref = ReferenceLines(text);
  int seen[kKindCount] = {};
  for (const auto& l : ref) ++seen[static_cast<int>(l.kind)];
  for (LineKind k :
       {LineKind::kA0, LineKind::kA1, LineKind::kA2, LineKind::kStep, LineKind::kEvent})
    EXPECT_GT(seen[static_cast<int>(k)], 0) << static_cast<int>(k);
  EXPECT_EQ(seen[static_cast<int>(LineKind::kOther)], 0);
}

TEST(LineIndex, GrowingInPiecesCutAnywhereGivesTheSameIndex) {
  logtest::LiveModel model(11);
  model.Steps(400);
  std::string text(model.sim.protocol().Bytes());
  text += "a last line without its line end";
  std::mt19937 gen(5);
  LineIndex index;
  std::size_t at = 0;
  while (at < text.size()) {
    // Pieces end anywhere: inside a line, between CR and LF, right after a line end.
    at = std::min(text.size(), at + 1 + gen() % 700);
    index.Extend(std::string_view(text).substr(0, at));
    ASSERT_EQ(index.IndexedBytes(), at);
  }
  ExpectMatchesReference(index, text);
}

TEST(LineIndex, TruncatedAnywhereAndExtendedWithOtherTextIsTheIndexOfThatText) {
  logtest::LiveModel model(3);
  model.Steps(300);
  const std::string text(model.sim.protocol().Bytes());
  logtest::LiveModel other(4);
  other.Steps(300);
  const std::string otherText(other.sim.protocol().Bytes());
  std::mt19937 gen(9);
  LineIndex index;
  index.Extend(text);
  for (int round = 0; round < 40; ++round) {
    // Back to any byte (inside a line, at a line end, 0) and on with the same text; back to a
    // line's start and on with other lines, as a history that goes back and takes another way.
    const std::size_t cut = round == 0 ? 0 : gen() % text.size();
    index.Truncate(cut);
    ASSERT_LE(index.IndexedBytes(), cut);
    index.Extend(text);
    ExpectMatchesReference(index, text, false);
    const std::size_t lineStart =
        text.rfind('\n', cut) == std::string::npos ? 0 : text.rfind('\n', cut) + 1;
    const std::size_t otherStart = otherText.find('\n', gen() % 5000) + 1;
    const std::string changed = text.substr(0, lineStart) + otherText.substr(otherStart);
    index.Truncate(lineStart);
    index.Extend(changed);
    // Spliced text may nest its frames inconsistently; it is indexed as a fresh index does.
    LineIndex fresh;
    fresh.Extend(changed);
    ASSERT_EQ(index.LineCount(), fresh.LineCount());
    for (LineIndex::Walker a(index, changed, 0), b(fresh, changed, 0); !b.AtEnd();
         a.Advance(), b.Advance()) {
      ASSERT_EQ(a.Current().begin, b.Current().begin);
      ASSERT_EQ(a.Current().kind, b.Current().kind) << a.LineNumber();
    }
    for (logview::KindMask mask : {logview::kAllKinds, KindBit(LineKind::kA1)}) {
      index.SetMask(mask);
      fresh.SetMask(mask);
      EXPECT_EQ(index.RowCount(), fresh.RowCount());
    }
    index.SetMask(logview::kAllKinds);
    index.Truncate(lineStart);
    index.Extend(text);
  }
  index.Truncate(text.size() + 10);
  EXPECT_EQ(index.IndexedBytes(), text.size()) << "beyond the indexed text nothing changes";
}

TEST(LineIndex, RowsOfEachFilterAreTheLinesOfTheShownKinds) {
  logtest::LiveModel model(3);
  model.Steps(500);
  std::string_view text = model.sim.protocol().Bytes();
  auto ref = ReferenceLines(text);
  LineIndex index;
  index.Extend(text);
  const logview::KindMask masks[] = {
      logview::kAllKinds,
      KindBit(LineKind::kA1),
      KindBit(LineKind::kA2) | KindBit(LineKind::kStep),
      KindBit(LineKind::kEvent),
      logview::kAllKinds & ~KindBit(LineKind::kA0),
      0,
  };
  for (logview::KindMask mask : masks) {
    index.SetMask(mask);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < ref.size(); ++i)
      if (mask & KindBit(ref[i].kind)) shown.push_back(i);
    ASSERT_EQ(index.RowCount(), shown.size()) << mask;
    for (std::size_t r = 0; r < shown.size(); ++r) {
      ASSERT_EQ(index.LineOfRow(text, r), shown[r]) << "mask " << mask << " row " << r;
    }
    // RowOfLine: a shown line's row, or for a hidden one the row of the next shown line.
    std::size_t row = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
      ASSERT_EQ(index.RowOfLine(text, i), row) << "mask " << mask << " line " << i;
      if (mask & KindBit(ref[i].kind)) ++row;
    }
  }
  // Lines added while filtered are counted under the same filter.
  index.SetMask(KindBit(LineKind::kStep));
  model.Steps(50);
  text = model.sim.protocol().Bytes();
  index.Extend(text);
  ref = ReferenceLines(text);
  std::size_t steps = 0;
  for (const auto& l : ref) steps += l.kind == LineKind::kStep;
  EXPECT_EQ(index.RowCount(), steps);
  EXPECT_EQ(steps % 2, 1u);  // begin of step 1, then an end and a begin for each step
}

TEST(LineIndex, EmptyAndResetTextHasNoLines) {
  LineIndex index;
  index.Extend("");
  EXPECT_EQ(index.LineCount(), 0u);
  EXPECT_EQ(index.RowCount(), 0u);
  index.Extend("one\r\ntwo\r\n");
  EXPECT_EQ(index.LineCount(), 2u);
  index.Reset();
  EXPECT_EQ(index.LineCount(), 0u);
  EXPECT_EQ(index.IndexedBytes(), 0u);
  index.Extend("x\r\n");
  EXPECT_EQ(index.LineCount(), 1u);
  EXPECT_EQ(index.LineAt("x\r\n", 0).end, 1u);
}

}  // namespace
}  // namespace vantrel
