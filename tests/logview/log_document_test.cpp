// The Log view's document without a widget: what it holds of the protocol, what it keeps after a
// clear, the text of a selection under the filters, and finding.
#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "app/logview/CodePage.h"
#include "app/logview/LogDocument.h"
#include "protocol/Translate.h"

namespace vantrel {
namespace {

using Position = LogDocument::Position;
using FindResult = LogDocument::FindResult;

QString Decoded(std::string_view bytes) { return logview::CodePage1251::Get().Decoded(bytes); }

TEST(LogDocument, FollowsTheProtocolAndKeepsClearedTextUntilTheNextRefresh) {
  logtest::LiveModel model;
  model.Steps(20);
  LogDocument doc;
  doc.SetProtocol(&model.sim.protocolWatch());
  EXPECT_EQ(doc.RowCount(), 0u) << "nothing is shown before the first refresh";
  doc.Refresh();
  EXPECT_EQ(doc.ShownText(), Decoded(model.sim.protocol().Bytes()));
  const std::size_t lines = doc.LineCount();
  model.Steps(5);
  EXPECT_FALSE(doc.Refresh()) << "lines were only added";
  EXPECT_GT(doc.LineCount(), lines);
  const QString shown = doc.ShownText();
  model.sim.ClearProtocol();
  EXPECT_EQ(doc.ShownText(), shown) << "the cleared text stays readable until the refresh";
  EXPECT_TRUE(doc.Refresh()) << "a cleared protocol replaces the text";
  EXPECT_EQ(doc.RowCount(), 0u);
}

// A refresh with a budget reads that much more (to a line end) and shows what it has read; a
// few of them show the same lines as one whole refresh, and a shortening below what was read
// (a move back) is taken in by the next one.
TEST(LogDocument, RefreshesWithABudgetReadTheTextInPiecesOfWholeLines) {
  for (std::size_t part : {0, 997, 3}) {
    logtest::LiveModel model;
    model.Steps(300);
    const std::string_view bytes = model.sim.protocol().Bytes();
    const std::vector<logtest::RefLine> lines = logtest::ReferenceLines(bytes);
    // One byte, a few lines, a third of the text.
    const std::size_t budget = part == 0 ? 1 : part == 3 ? bytes.size() / 3 : part;
    LogDocument doc;
    doc.SetProtocol(&model.sim.protocolWatch());
    std::size_t refreshes = 0, shown = 0;
    while (!doc.CaughtUp()) {
      doc.Refresh(budget);
      ++refreshes;
      ASSERT_GE(doc.ShownBytes(), std::min(bytes.size(), shown + budget)) << budget;
      shown = doc.ShownBytes();
      ASSERT_TRUE(shown == bytes.size() || bytes[shown - 1] == '\n') << "a whole line";
      ASSERT_LE(refreshes, bytes.size()) << "it never stops reading";
    }
    EXPECT_GT(refreshes, budget < bytes.size() ? 1u : 0u);
    EXPECT_EQ(doc.LineCount(), lines.size()) << budget;
    EXPECT_EQ(doc.ShownText(), Decoded(bytes)) << budget;
    // Shortened below what was read, then grown again: taken in as a whole refresh takes it.
    const std::size_t half = bytes.size() / 2;
    model.sim.SetProtocolLength(half);
    EXPECT_FALSE(doc.CaughtUp());
    doc.Refresh(budget);
    EXPECT_LE(doc.ShownBytes(), half);
    model.Steps(10);
    while (!doc.CaughtUp()) doc.Refresh(budget);
    EXPECT_EQ(doc.ShownText(), Decoded(model.sim.protocol().Bytes())) << budget;
  }
}

TEST(LogDocument, AReadOnlyProtocolClearedBeforeARefreshLeavesNothing) {
  logtest::LiveModel model;
  model.Steps(5);
  LogDocument doc;
  doc.SetProtocol(&std::as_const(model.sim).protocolWatch());
  doc.Refresh();
  ASSERT_GT(doc.RowCount(), 0u);
  model.sim.ClearProtocol();
  model.Steps(1);
  EXPECT_TRUE(doc.DropLostText());
  EXPECT_EQ(doc.RowCount(), 0u);
  EXPECT_EQ(doc.ShownText(), QString());
}

TEST(LogDocument, SelectionTextAndFindSkipHiddenLines) {
  logtest::LiveModel model;
  model.Steps(3);
  LogDocument doc;
  doc.SetProtocol(&model.sim.protocolWatch());
  doc.Refresh();
  // Rows 0 and 1 in full: the step marker, then the first line of step 1's A0 run.
  const Position start{0, 0}, end{2, 0};
  EXPECT_EQ(doc.SelectedText(end, start), doc.RowText(0) + "\r\n" + doc.RowText(1) + "\r\n");
  const auto [first, last] = doc.All();
  EXPECT_EQ(doc.SelectedText(first, last), doc.ShownText());

  // With only the step markers shown, a selection over a whole step holds just its markers.
  doc.SetKindMask(logview::KindBit(LineKind::kStep), 0);
  const QString markers = doc.SelectedText(Position{0, 0}, Position{doc.LineCount(), 0});
  EXPECT_TRUE(markers.startsWith(QStringLiteral(">>>>> Шаг 1. Начало >>>>>\r\n")));
  EXPECT_FALSE(markers.contains(QStringLiteral("Автомат")));
  EXPECT_EQ(doc.Find(QStringLiteral("автомат"), true, {}, {}).result, FindResult::kNotFound);
  doc.SetKindMask(logview::kAllKinds, 0);

  // Case is ignored in both alphabets; after the last match the search wraps round.
  const LogDocument::Match m = doc.Find(QStringLiteral("ШАГ 2"), true, {}, {});
  ASSERT_EQ(m.result, FindResult::kFound);
  EXPECT_EQ(doc.SelectedText(m.start, m.end), QStringLiteral("Шаг 2"));
  Position from = m.end;
  FindResult r = FindResult::kFound;
  for (int i = 0; i < 10 && r == FindResult::kFound; ++i) {
    const LogDocument::Match next = doc.Find(QStringLiteral("шаг 2"), true, from, from);
    r = next.result;
    from = next.end;
  }
  EXPECT_EQ(r, FindResult::kWrapped);
  EXPECT_EQ(doc.Find(QStringLiteral("漢"), true, {}, {}).result, FindResult::kNotInCodePage);
}

// In English each line reads as its translation; lengths, selections and matches count the
// English bytes, the line ends stay the protocol's, and the Russian text is not found.
TEST(LogDocument, InEnglishLinesReadAsTheirTranslation) {
  logtest::LiveModel model;
  model.Steps(40);
  LogDocument doc;
  doc.SetProtocol(&model.sim.protocolWatch());
  doc.Refresh();
  doc.SetEnglish(true);
  const std::string_view bytes = model.sim.protocol().Bytes();
  std::string english;
  AppendEnglishLinesUtf8(bytes, english, "\r\n", true);
  EXPECT_EQ(doc.ShownText(), QString::fromStdString(english));
  EXPECT_EQ(doc.RowText(0), QStringLiteral(">>>>> Step 1. Beginning >>>>>"));
  EXPECT_EQ(doc.LineLength(0), std::string_view(">>>>> Step 1. Beginning >>>>>").size());
  EXPECT_EQ(doc.SelectedText({0, 6}, {1, 10}),
            QStringLiteral("Step 1. Beginning >>>>>\r\n Automaton"));
  const auto [first, last] = doc.All();
  EXPECT_EQ(doc.SelectedText(first, last), doc.ShownText());
  const LogDocument::Match m = doc.Find(QStringLiteral("KEPT STATE"), true, {0, 0}, {0, 0});
  ASSERT_EQ(m.result, FindResult::kFound);
  EXPECT_EQ(doc.SelectedText(m.start, m.end), QStringLiteral("kept state"));
  EXPECT_EQ(doc.Find(QStringLiteral("сохранил"), true, {0, 0}, {0, 0}).result,
            FindResult::kNotFound);
  EXPECT_GE(doc.MaxLineLength(), doc.index().MaxLineLength());
  doc.SetEnglish(false);
  EXPECT_EQ(doc.ShownText(), Decoded(bytes));
  EXPECT_EQ(doc.Find(QStringLiteral("сохранил"), true, {0, 0}, {0, 0}).result, FindResult::kFound);
}

}  // namespace
}  // namespace vantrel
