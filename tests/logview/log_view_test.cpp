// Widget tests of the Log view: what it shows at each refresh moment, selection and copying,
// keyboard navigation, find, and the line filters.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "LogTestSupport.h"
#include "app/logview/LogFilterBar.h"
#include "app/logview/LogFindBar.h"
#include "app/logview/LogTextView.h"
#include "protocol/Translate.h"
#include "session/Session.h"

namespace vantrel {
namespace {

using logtest::Cp;
using logview::KindBit;
using Pos = LogTextView::Position;

// Expected text goes through the core's converter and not through the view's code page table, so a
// decoding error in the view cannot cancel itself out.
QString Decoded(std::string_view bytes) { return QString::fromStdString(Cp1251ToUtf8(bytes)); }

// The model has already started when a test begins, so its protocol holds the beginning of step 1.
// SetUp attaches the view but does not refresh it; a test chooses the moment of its first refresh.
class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(500, 300);
    view.setProtocol(&model.sim.protocolWatch());
    view.show();
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // window that was not shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // Decoded anew from the model at each call, so the result moves on with the simulation. A test
  // that needs an earlier state keeps the string.
  QString Protocol() const { return Decoded(model.sim.protocol().Bytes()); }
  // The shown lines, one string each, without line ends.
  QStringList Rows() const {
    // Goes by rows and not by protocol lines, so with a filter set the hidden lines are missing
    // here.
    QStringList rows;
    for (std::size_t r = 0; r < view.rowCount(); ++r) rows << view.rowText(r);
    return rows;
  }
  QString Clipboard() const { return QGuiApplication::clipboard()->text(); }
  // What a copy of this text gives: the same lines, ending in LF as Linux programs copy.
  static QString Copied(QString text) { return text.replace(QStringLiteral("\r\n"), "\n"); }

  // Declared before the view and so destroyed after it: the view holds a pointer to this model's
  // protocol watch.
  logtest::LiveModel model;
  LogTextView view;
};

TEST_F(LogViewTest, ShowsTheProtocolAsItWasAtEachRefresh) {
  EXPECT_EQ(view.shownText(), QString()) << "nothing before the first refresh";
  view.Refresh();  // the window is shown
  EXPECT_EQ(view.shownText(), Protocol());
  EXPECT_TRUE(view.shownText().startsWith(QStringLiteral(">>>>> Шаг 1. Начало >>>>>\r\n")));
  for (int i = 0; i < 30; ++i) {  // steps with the window open
    model.sim.OnStep();
    view.Refresh();
    ASSERT_EQ(view.shownText(), Protocol()) << "step " << i;
  }
  // A line written between steps appears only at the next refresh.
  const QString before = view.shownText();
  // The call writes its line at once, without a step. The check that the protocol differs from
  // `before` proves there was something the view had to hold back.
  model.sim.OnCabinCall(4);
  EXPECT_EQ(view.shownText(), before);
  EXPECT_NE(Protocol(), before);
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
  // Lines end in CR LF here, so the number of line ends equals the number of rows.
  EXPECT_EQ(Rows().size(), Protocol().count(QStringLiteral("\r\n")));
  EXPECT_EQ(Rows().last(),
            QStringLiteral(" ** Из кабины лифта поступил вызов на движение на 4 этаж"));
}

TEST_F(LogViewTest, FollowsMovesInTimeAndKeepsTheIndexOfTheTextBefore) {
  // A session of its own, busy as the fixture's model, with checkpoints every 16 steps.
  session::Session history(7, {16});
  history.Start();
  history.Do(session::Command::Live(true));
  // This lambda and the view below hide the fixture's members of the same names, so the rest of
  // the test looks at the session's history and not at the fixture's model.
  auto Protocol = [&history] { return Decoded(history.model().protocol().Bytes()); };
  LogTextView view;
  view.resize(500, 300);
  view.setProtocol(&history.protocolWatch());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  history.Do(session::Command::Step(300));
  view.Refresh();
  ASSERT_EQ(view.shownText(), Protocol());
  // A second view of the same text that cannot mark what it has seen follows too.
  LogTextView readOnly;
  readOnly.setProtocol(static_cast<const ProtocolWatch*>(&history.protocolWatch()));
  readOnly.Refresh();
  // Taken with 300 steps indexed, as the ceiling for the check after the moves.
  const std::size_t indexMemory = view.indexMemoryBytes();
  // Refreshed after each move, and only after several (a hidden Log), and after a move and a
  // new way taken before the refresh: the view shows the text of the moment each time.
  const struct {
    std::uint32_t to;
    bool thenCall;  // a call cuts the later history
    bool refresh;
  } moves[] = {{120, false, true}, {250, false, true}, {40, false, false}, {200, false, true},
               {90, true, false},  {90, false, true},  {1, false, true}};
  for (const auto& m : moves) {
    // The moves build on one another. The view is not refreshed at 40 and goes from the text of
    // 250 straight to that of 200. Then the history goes to 90, takes a call and 30 steps, and
    // returns to 90, all before the next refresh, so the view has to cope with a text that changed
    // twice unseen.
    ASSERT_TRUE(history.Goto(m.to));
    if (m.thenCall) {
      // The call is made at a moment in the past, where it must be carried out and not refused.
      ASSERT_EQ(history.Do(session::Command::Cabin(3)).status, session::Outcome::Status::kDone);
      history.Do(session::Command::Step(30));
    }
    if (!m.refresh) continue;
    view.Refresh();
    ASSERT_EQ(view.shownText(), Protocol()) << m.to;
    readOnly.Refresh();
    ASSERT_EQ(readOnly.shownText(), Protocol()) << m.to;
  }
  history.Do(session::Command::Step(20));
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
  // Going back and forth must not pile up index memory: what is left of a longer text has to be
  // reused or released.
  EXPECT_LE(view.indexMemoryBytes(), indexMemory);
  // Between a move back and the refresh nothing stale is shown.
  ASSERT_TRUE(history.Goto(5));
  // This differs from a reset, after which the old text stays readable: here the view is empty
  // until it refreshes.
  EXPECT_EQ(view.shownText(), QString());
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
}

TEST_F(LogViewTest, AfterAResetTheOldTextStaysUntilTheNextRefreshWithoutAProtocolCopy) {
  model.Steps(40);
  view.Refresh();
  const QString old = view.shownText();
  model.sim.OnCabinCall(0);  // grown after the refresh, then reset: still not shown
  model.sim.OnReset();
  EXPECT_EQ(view.shownText(), old);
  // The view has no copy of the text, so these retained bytes are what the old text is read from
  // until the refresh.
  EXPECT_FALSE(model.sim.protocolWatch().Retained().empty())
      << "the old bytes are kept aside, not copied";
  view.grab();  // paints from the bytes kept aside
  model.sim.OnStep();
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
  EXPECT_TRUE(model.sim.protocolWatch().Retained().empty()) << "released at the refresh";
  EXPECT_EQ(view.firstVisibleRow(), 0u);
}

TEST_F(LogViewTest, TextClearedTwiceBeforeARefreshStaysShown) {
  model.Steps(10);
  view.Refresh();
  const QString old = view.shownText();
  // The view still shows the text from before the first reset. The second reset discards the short
  // text written in between, which must not take the place of the one on display.
  model.sim.OnReset();
  model.sim.OnReset();
  EXPECT_EQ(view.shownText(), old);
  EXPECT_EQ(static_cast<int>(view.rowCount()), old.count(QStringLiteral("\r\n")));
  view.grab();
  // Moving to the end needs line bounds, which here must come from the index of the old text and
  // its retained bytes, not from the new protocol.
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
}

TEST_F(LogViewTest, ClearEmptiesTheViewAndTheNextStepShowsOnlyNewLines) {
  model.Steps(5);
  view.Refresh();
  model.sim.ClearProtocol();  // the Log window's "Clear"
  view.Refresh();
  EXPECT_EQ(view.shownText(), QString());
  EXPECT_EQ(view.rowCount(), 0u);
  // A refresh is what lets go of retained bytes, also when the new text is empty.
  EXPECT_TRUE(model.sim.protocolWatch().Retained().empty());
  model.sim.OnStep();
  view.Refresh();
  EXPECT_EQ(view.shownText(), Protocol());
  // Starting writes the beginning of step 1, and a step writes the end of the current one and the
  // beginning of the next. After five steps the beginning of step 6 was already written and then
  // cleared, so its end is the first new line.
  EXPECT_TRUE(view.shownText().startsWith(QStringLiteral("<<<<< Шаг 6. Конец <<<<<\r\n")));
  // Empties the view at once, with no refresh and no change to the model in between.
  view.ClearView();
  EXPECT_EQ(view.shownText(), QString());
}

TEST_F(LogViewTest, AnEmptyProtocolShowsNothingAndEveryOperationIsHarmless) {
  model.sim.ClearProtocol();
  view.Refresh();
  EXPECT_EQ(view.rowCount(), 0u);
  EXPECT_EQ(view.shownText(), QString());
  // A marker text: copying with nothing selected must leave the clipboard as it was, not replace
  // it with an empty string.
  QApplication::clipboard()->setText(QStringLiteral("untouched"));
  for (auto key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Right, Qt::Key_Left})
    QTest::keyClick(&view, key, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(Clipboard(), QStringLiteral("untouched"));
  EXPECT_EQ(view.FindNext(QStringLiteral("A0")), LogTextView::FindResult::kNotFound);
  // The viewport is grabbed without the frame and scroll bars. Its corner pixel gives the
  // background, and every third pixel in both directions must equal it, so no line may be painted.
  const QImage img = view.viewport()->grab().toImage();
  const QRgb background = img.pixel(0, 0);
  for (int y = 0; y < img.height(); y += 3)
    for (int x = 0; x < img.width(); x += 3) ASSERT_EQ(img.pixel(x, y), background);
}

TEST_F(LogViewTest, PaintsTheLinesOnScreen) {
  view.Refresh();
  // A view of the same size without a protocol provides the picture to compare with. It lives only
  // inside the lambda, so just its image remains.
  const QImage empty = [&] {
    LogTextView blank;
    blank.resize(view.size());
    return blank.viewport()->grab().toImage();
  }();
  const QImage img = view.viewport()->grab().toImage();
  int differ = 0;
  // The band has 15 by 200, that is 3000 pixels. Asking for more than 50 different ones proves
  // that something was drawn without depending on the exact shape of the font.
  for (int y = 0; y < 15; ++y)  // the first line's band
    for (int x = 0; x < 200; ++x) differ += img.pixel(x, y) != empty.pixel(x, y);
  EXPECT_GT(differ, 50);
}

TEST_F(LogViewTest, SelectionAndCopyGiveTheUnicodeTextAcrossLineEnds) {
  view.Refresh();
  const QStringList rows = Rows();
  ASSERT_GE(rows.size(), 4);
  // From column 6 of line 0 to column 9 of line 2, by keyboard.
  view.setCursorPosition({0, 6});
  // Down keeps column 6, so two of them reach {2, 6} and the three steps to the right reach {2,
  // 9}, with the anchor still at {0, 6}.
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  // The selection holds the protocol's CR LF, while the clipboard is expected to hold LF alone.
  const QString want = rows[0].mid(6) + "\r\n" + rows[1] + "\r\n" + rows[2].left(9);
  EXPECT_EQ(view.selectedText(), want);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), Copied(want));
  EXPECT_TRUE(Clipboard().contains(QStringLiteral("Шаг 1")));

  // By mouse: press in line 1, drag to line 3.
  const QFontMetrics fm(view.font());
  // Height h per row puts y = h + h/2 in the middle of row 1 and 3h + h/2 in the middle of row 3.
  const int h = fm.lineSpacing();
  // An x of 2 is expected to mean column 0, and four widths of M further right column 4. This
  // relies on a font with equal widths.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(2, h + h / 2));
  QTest::mouseMove(view.viewport(),
                   QPoint(2 + fm.horizontalAdvance(QStringLiteral("MMMM")), 3 * h + h / 2));
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {},
                      QPoint(2 + fm.horizontalAdvance(QStringLiteral("MMMM")), 3 * h + h / 2));
  // From the start of row 1 to column 4 of row 3: two full rows with their line ends and four
  // characters.
  EXPECT_EQ(view.selectedText(), rows[1] + "\r\n" + rows[2] + "\r\n" + rows[3].left(4));
  view.Copy();
  EXPECT_EQ(Clipboard(), Copied(view.selectedText()));

  // Everything: exactly the protocol.
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), Copied(Protocol()));
}

TEST_F(LogViewTest, KeyboardMovesTheCursorAndScrolls) {
  model.Steps(200);
  view.Refresh();
  const std::size_t lines = view.lineCount();
  // More than 500 lines leave room for two pages down, so the cursor is not stopped by the end of
  // the text.
  ASSERT_GT(lines, 500u);
  // The scroll bar counts in rows, so its page step is also the distance Page Up and Page Down
  // move the cursor.
  const auto page = static_cast<std::size_t>(view.verticalScrollBar()->pageStep());
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::size_t line;
  };
  // The keys act one after another and the expected line is the position reached so far. With a
  // page of 20 rows the lines are 1, 21, 41, 21 and 20, then the last one and 0.
  const Step steps[] = {
      {Qt::Key_Down, {}, 1},
      {Qt::Key_PageDown, {}, 1 + page},
      {Qt::Key_PageDown, {}, 1 + 2 * page},
      {Qt::Key_PageUp, {}, 1 + page},
      {Qt::Key_Up, {}, page},
      {Qt::Key_End, Qt::ControlModifier, lines - 1},
      {Qt::Key_Home, Qt::ControlModifier, 0},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&view, s.key, s.mods);
    EXPECT_EQ(view.cursorPosition().line, s.line) << s.key;
    const std::size_t top = view.firstVisibleRow();
    EXPECT_LE(top, s.line);
    EXPECT_LT(s.line, top + page) << "the cursor's line is on screen";
  }
  QTest::keyClick(&view, Qt::Key_End);
  EXPECT_EQ(view.cursorPosition(), (Pos{0, static_cast<std::size_t>(view.rowText(0).size())}));
  QTest::keyClick(&view, Qt::Key_Right);  // past the line end: start of the next line
  EXPECT_EQ(view.cursorPosition(), (Pos{1, 0}));
  QTest::keyClick(&view, Qt::Key_Left);
  QTest::keyClick(&view, Qt::Key_Home);
  EXPECT_EQ(view.cursorPosition(), (Pos{0, 0}));
  // The wheel scrolls; Enter stays in the box.
  QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // Sent to the viewport, which receives wheel events in a scroll area. An angle of -120 is one
  // notch downwards.
  QApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_GT(view.firstVisibleRow(), 0u);
  // Built by hand because the test reads the event's accepted flag afterwards, which a simulated
  // key click does not hand back.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&view, &escape);
  // A key event starts out accepted, so the view has to ignore it explicitly for the window to
  // receive it.
  EXPECT_FALSE(escape.isAccepted()) << "Escape is left to the window";
}

TEST_F(LogViewTest, AViewAtTheEndFollowsNewLinesAndOneElsewhereStays) {
  model.Steps(100);
  view.Refresh();
  // The first refresh after 100 steps leaves the view at the top: having new text is not a reason
  // to scroll.
  EXPECT_EQ(view.firstVisibleRow(), 0u);
  model.Steps(5);
  view.Refresh();
  EXPECT_EQ(view.firstVisibleRow(), 0u);
  // Once the cursor is taken to the end, the view counts as being there, and the next refresh has
  // to move the scroll bar to its new maximum.
  QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
  model.Steps(5);
  view.Refresh();
  const auto* vbar = view.verticalScrollBar();
  EXPECT_EQ(vbar->value(), vbar->maximum());
  EXPECT_EQ(view.rowText(view.rowCount() - 1), Rows().last());
}

TEST_F(LogViewTest, FindMovesToEachMatchInOrderAndWraps) {
  model.Steps(60);
  view.Refresh();
  const QString text = view.shownText();
  const QString needle = QStringLiteral("ПАССАЖИР");  // as written: "Пассажир"
  QList<qsizetype> offsets;
  // Collects the expected offsets with Qt's own case-insensitive search on the shown text,
  // independently of the view's finder.
  for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(needle, at + 1, Qt::CaseInsensitive))
    offsets << at;
  // Three matches make the first, the last and the one before the last distinct for the backward
  // checks.
  ASSERT_GE(offsets.size(), 3);
  // Round 0 starts at the top and finds the matches in order. Round 1 continues from the last one,
  // so its first search has to wrap and the later ones are plain hits again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < offsets.size(); ++i) {
      auto r = view.FindNext(needle);
      EXPECT_EQ(r, round > 0 && i == 0 ? LogTextView::FindResult::kWrapped
                                       : LogTextView::FindResult::kFound);
      EXPECT_EQ(view.selectedText().toLower(), needle.toLower());
      // The number of line ends before a match is its line number. A match lies within one line,
      // so the cursor at its end is on the same line.
      EXPECT_EQ(text.left(offsets[i]).count(QStringLiteral("\r\n")),
                static_cast<qsizetype>(view.cursorPosition().line))
          << "match " << i;
    }
  }
  // Backwards from the first match wraps to the last.
  view.setCursorPosition({0, 0});
  // Puts the selection on the first match. Nothing precedes it, so searching backwards has to
  // continue from the end of the text.
  view.FindNext(needle);
  EXPECT_EQ(view.FindPrevious(needle), LogTextView::FindResult::kWrapped);
  EXPECT_EQ(text.left(offsets.last()).count(QStringLiteral("\r\n")),
            static_cast<qsizetype>(view.cursorPosition().line));
  EXPECT_EQ(view.FindPrevious(needle), LogTextView::FindResult::kFound);
  EXPECT_EQ(text.left(offsets[offsets.size() - 2]).count(QStringLiteral("\r\n")),
            static_cast<qsizetype>(view.cursorPosition().line));
  // Latin letters fold too; absent text and text outside the code page are reported.
  EXPECT_EQ(view.FindNext(QStringLiteral("автомат A2 ЗАПУЩЕН")), LogTextView::FindResult::kFound);
  // The selection shows the text as the protocol spells it, not as it was typed.
  EXPECT_EQ(view.selectedText(), QStringLiteral("Автомат A2 запущен"));
  // A search that fails, for either reason, must leave the cursor where it is.
  const Pos kept = view.cursorPosition();
  EXPECT_EQ(view.FindNext(QStringLiteral("лифт застрял")), LogTextView::FindResult::kNotFound);
  EXPECT_EQ(view.FindNext(QStringLiteral("日本")), LogTextView::FindResult::kNotInCodePage);
  EXPECT_EQ(view.cursorPosition(), kept);
}

TEST_F(LogViewTest, FindBarOpensWithCtrlFAndF3StepsThroughMatches) {
  model.Steps(30);
  view.Refresh();
  view.setFocus();
  QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
  LogFindBar* bar = view.findBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->field()->hasFocus());
  // The full stop matters: after 30 steps "шаг 2" alone would also match steps 20 to 29. With it
  // there are two matches, the beginning and the end of step 2.
  bar->field()->setText(QStringLiteral("шаг 2."));
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(view.selectedText(), QStringLiteral("Шаг 2."));
  const Pos first = view.cursorPosition();
  // F3 has to work while the focus is in the field, not only in the text.
  QTest::keyClick(bar->field(), Qt::Key_F3);
  EXPECT_GT(view.cursorPosition(), first);
  QTest::keyClick(bar->field(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(view.cursorPosition(), first);
  // Selects the old search text so that the typed letters replace it.
  bar->field()->selectAll();
  QTest::keyClicks(bar->field(), QStringLiteral("zzz"));
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(bar->status(), QStringLiteral("Not found"));
  QTest::keyClick(bar->field(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  // Closing the bar must return the focus to the text, or the F3 below would have no receiver
  // there.
  EXPECT_TRUE(view.hasFocus());
  // F3 in the text box repeats the last search.
  view.setCursorPosition({0, 0});
  // The last search was for "zzz", so the wanted text is put back in the field, although the bar
  // is hidden. F3 in the view must then take it from there and start at the cursor.
  bar->field()->setText(QStringLiteral("шаг 2."));
  QTest::keyClick(&view, Qt::Key_F3);
  EXPECT_EQ(view.cursorPosition(), first);
}

TEST_F(LogViewTest, FiltersShowExactlyTheLinesOfTheChosenKinds) {
  model.Steps(300);
  model.sim.OnFloorCall(true, 0);
  model.Steps(20);
  view.Refresh();
  // A copy, because the reference offsets refer to it and the last check compares the protocol
  // with it.
  const std::string bytes(model.sim.protocol().Bytes());
  const auto ref = logtest::ReferenceLines(bytes);
  // The masks include 0, which hides every line and must give an empty text, and end with all
  // kinds, which must bring the whole text back.
  const logview::KindMask masks[] = {
      KindBit(LineKind::kA0),
      KindBit(LineKind::kA1) | KindBit(LineKind::kA2),
      KindBit(LineKind::kStep) | KindBit(LineKind::kEvent),
      KindBit(LineKind::kEvent),
      0,
      logview::kAllKinds,
  };
  for (logview::KindMask mask : masks) {
    view.setKindMask(mask);
    std::string want;
    // Copying up to l.next takes the line end along, so the chosen lines joined together are what
    // the view should show.
    for (const auto& l : ref)
      if (mask & KindBit(l.kind)) want.append(bytes, l.begin, l.next - l.begin);
    EXPECT_EQ(view.shownText(), Decoded(want)) << mask;
    // Selecting all spans the hidden lines in between too, but their text must not appear in the
    // selection.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), Decoded(want)) << mask;
  }
  EXPECT_EQ(std::string(model.sim.protocol().Bytes()), bytes) << "the filters change only the view";
}

TEST_F(LogViewTest, FindSearchesOnlyTheShownLines) {
  model.Steps(100);
  view.Refresh();
  const std::string bytes(model.sim.protocol().Bytes());
  const auto ref = logtest::ReferenceLines(bytes);
  // "z1_" starts actions of all three automata; with only A2 shown every hit is A2's.
  view.setKindMask(KindBit(LineKind::kA2));
  // Counted in the filtered text. The check against the full protocol makes sure the filter hides
  // some matches; otherwise an unfiltered search would pass as well.
  const qsizetype expected = view.shownText().count(QStringLiteral("z1_"));
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, Protocol().count(QStringLiteral("z1_")));
  qsizetype hits = 0;
  // Counts plain hits until the search wraps. The wrapped hit is the first match again and is left
  // out. The bound on `hits` ends the loop if the search never wraps.
  for (;;) {
    auto r = view.FindNext(QStringLiteral("Z1_"));
    ASSERT_NE(r, LogTextView::FindResult::kNotFound);
    if (r == LogTextView::FindResult::kWrapped) break;
    ++hits;
    ASSERT_LE(hits, expected);
    // The anchor is the start of the match and the cursor its end. Its line is a protocol line
    // number and not a row, so it can index `ref` directly while a filter is on.
    const Pos at = view.anchorPosition();
    EXPECT_EQ(ref[at.line].kind, LineKind::kA2) << at.line;
    // The column counts bytes, which equals characters in this code page, so it can be added to
    // the line's byte offset.
    EXPECT_EQ(bytes.substr(ref[at.line].begin + at.column, 3), "z1_");
  }
  EXPECT_EQ(hits, expected);
  view.setKindMask(KindBit(LineKind::kStep));
  EXPECT_EQ(view.FindNext(QStringLiteral("z1_")), LogTextView::FindResult::kNotFound);
}

TEST_F(LogViewTest, TheFilterBarTogglesKindsAndStartsAllOn) {
  model.Steps(50);
  view.Refresh();
  LogFilterBar bar;
  bar.Attach(&view);
  EXPECT_EQ(view.kindMask(), logview::kAllKinds);
  EXPECT_EQ(view.shownText(), Protocol());
  // The toggles start switched on, so one click each hides the three automata and leaves the step
  // markers and events.
  bar.toggle(LineKind::kA0)->click();
  bar.toggle(LineKind::kA1)->click();
  bar.toggle(LineKind::kA2)->click();
  EXPECT_EQ(view.kindMask(), KindBit(LineKind::kStep) | KindBit(LineKind::kEvent));
  for (const QString& row : Rows())
    EXPECT_TRUE(row.startsWith(QStringLiteral(">>>>>")) ||
                row.startsWith(QStringLiteral("<<<<<")) || row.startsWith(QStringLiteral(" ** ")))
        << row.toStdString();
  // Steps go on while filtered: new lines obey the filter.
  model.Steps(5);
  view.Refresh();
  // The model starts in step 1, so after 50 and then 5 steps the last marker opens step 56.
  EXPECT_EQ(Rows().last(), QStringLiteral(">>>>> Шаг 56. Начало >>>>>"));
  // Setting the mask on the bar has to reach the attached view, as the clicks did.
  bar.setMask(logview::kAllKinds);
  EXPECT_EQ(view.shownText(), Protocol());
}

// The English of the lines of kinds in `mask`, each with the protocol's line end.
QString EnglishOf(std::string_view bytes, logview::KindMask mask = logview::kAllKinds) {
  std::string out;
  for (const auto& l : logtest::ReferenceLines(bytes)) {
    if (!(mask & KindBit(l.kind))) continue;
    AppendEnglishLineUtf8(bytes.substr(l.begin, l.end - l.begin), out);
    // The bytes from l.end to l.next are the original line end, or nothing for a last line without
    // one, so the translation keeps the protocol's own ends.
    out.append(bytes.substr(l.end, l.next - l.end));
  }
  return QString::fromStdString(out);
}

// Takes the name in UTF-8 and stores it in the protocol's code page. The floors are narrowed to
// one byte, so they must lie between 0 and 255.
void AddPassenger(Simulator& sim, const std::string& name, int from, int to) {
  sim.OnAddHuman([&](Human& h) {
    h.name = Cp(name);
    h.currentFloor = static_cast<std::uint8_t>(from);
    h.targetFloor = static_cast<std::uint8_t>(to);
    return true;
  });
}

// In English every line shows, copies and filters as its English, the line ends stay the
// protocol's, and switching back shows the Russian again; the protocol is never touched.
TEST_F(LogViewTest, EnglishShowsCopiesAndFiltersTheTranslatedLines) {
  // A Cyrillic name has to come through the translation unchanged, so the English text is not pure
  // ASCII and its decoding is tested too.
  AddPassenger(model.sim, "Пётр", 0, 3);
  model.Steps(80);
  view.Refresh();
  const std::string bytes(model.sim.protocol().Bytes());
  view.setEnglish(true);
  EXPECT_TRUE(view.english());
  const QString english = EnglishOf(bytes);
  EXPECT_EQ(view.shownText(), english);
  EXPECT_TRUE(english.startsWith(QStringLiteral(">>>>> Step 1. Beginning >>>>>\r\n")));
  EXPECT_TRUE(english.contains(QStringLiteral(" ** Passenger Пётр on floor 0 has decided")));
  const QStringList rows = Rows();
  // Skipping empty parts drops the piece after the last line end. The comparison relies on no line
  // being empty in itself.
  EXPECT_EQ(rows, english.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  // A selection by keyboard, across line ends, and all of it.
  view.setCursorPosition({0, 6});
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
  for (int i = 0; i < 3; ++i) QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), rows[0].mid(6) + "\r\n" + rows[1] + "\r\n" + rows[2].left(9));
  QTest::keyClick(&view, Qt::Key_End);
  // The end is measured in the English line; the length of the Russian one would put the cursor
  // elsewhere.
  EXPECT_EQ(view.cursorPosition(), Pos(2, static_cast<std::size_t>(rows[2].size())));
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), Copied(english));
  // A double click takes the English word under it.
  ASSERT_TRUE(rows[1].startsWith(QStringLiteral(" Automaton A0")));
  const QFontMetricsF fm(view.font());
  // Four and a half widths to the right of the margin is the middle of column 4, the "o" in "
  // Automaton", and one and a half line heights down is the middle of row 1. The word must be
  // taken without the space before it.
  const QPoint inWord(qRound(2 + 4.5 * fm.horizontalAdvance(QLatin1Char('M'))),
                      qRound(1.5 * fm.lineSpacing()));
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, inWord);
  EXPECT_EQ(view.selectedText(), QStringLiteral("Automaton"));
  // Filters show the English of the lines of their kinds.
  for (logview::KindMask mask :
       {KindBit(LineKind::kEvent) | KindBit(LineKind::kStep), KindBit(LineKind::kA1)}) {
    // The kinds come from the Russian lines, so the same lines must remain in either language.
    view.setKindMask(mask);
    EXPECT_EQ(view.shownText(), EnglishOf(bytes, mask)) << mask;
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), EnglishOf(bytes, mask)) << mask;
  }
  view.setKindMask(logview::kAllKinds);
  view.setEnglish(false);
  EXPECT_EQ(view.shownText(), Protocol());
  EXPECT_EQ(std::string(model.sim.protocol().Bytes()), bytes);
}

// A screen reader is given the lines on screen as shown, and the cursor and selection in them.
TEST_F(LogViewTest, AScreenReaderReadsTheLinesOnScreenTheCursorAndTheSelection) {
  model.Steps(60);
  view.Refresh();
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::EditableText);
  // Read-only is reported as a state, since the role alone would suggest that the text can be
  // edited.
  EXPECT_TRUE(iface->state().readOnly);
  EXPECT_TRUE(iface->state().multiLine);
  QAccessibleTextInterface* text = iface->textInterface();
  ASSERT_NE(text, nullptr);

  QStringList lines = Protocol().split(QStringLiteral("\r\n"));
  lines.removeLast();  // after the last line end
  // Rounded up because a row takes a whole number of pixels.
  const double spacing = std::ceil(QFontMetricsF(view.font()).lineSpacing());
  // A row cut off at the bottom counts as on screen: 290 pixels at 17 per row give 18 rows.
  const auto onScreen = static_cast<qsizetype>(std::ceil(view.viewport()->height() / spacing));
  // Leaves enough lines for a full screen even after scrolling down by 20.
  ASSERT_GT(lines.size(), onScreen + 20);
  // The interface joins lines with a single LF and puts none after the last, so a line end takes
  // one offset here and not two as in the protocol.
  auto shownFrom = [&](qsizetype top) { return lines.mid(top, onScreen).join(u'\n'); };

  EXPECT_EQ(text->text(0, text->characterCount()), shownFrom(0));
  EXPECT_TRUE(text->text(0, 11).startsWith(QStringLiteral(">>>>> Шаг 1")));
  // It follows a scroll.
  view.verticalScrollBar()->setValue(20);
  const QString shown = shownFrom(20);
  // The interface covers the lines on screen and not the whole protocol, so its offsets start
  // again from the new top row.
  ASSERT_EQ(text->characterCount(), shown.size());
  EXPECT_EQ(text->text(0, static_cast<int>(shown.size())), shown);
  // Lines by offset: the third line on screen, with its line end, and the ones beside it.
  const auto third = static_cast<int>(lines[20].size() + lines[21].size() + 2);
  int start = -1, end = -1;
  EXPECT_EQ(text->textAtOffset(third + 1, QAccessible::LineBoundary, &start, &end),
            lines[22] + u'\n');
  EXPECT_EQ(start, third);
  // The end lies after the LF, which belongs to the line.
  EXPECT_EQ(end, third + lines[22].size() + 1);
  EXPECT_EQ(text->textBeforeOffset(third, QAccessible::LineBoundary, &start, &end),
            lines[21] + u'\n');
  EXPECT_EQ(text->textAfterOffset(third, QAccessible::LineBoundary, &start, &end),
            lines[23] + u'\n');

  // The selection, from line 21 column 2 to line 23 column 5, and the cursor at its end.
  ASSERT_GE(lines[21].size(), 2);
  ASSERT_GE(lines[23].size(), 5);
  view.setCursorPosition({21, 2});
  // The second argument keeps the anchor at {21, 2}, so the move extends a selection instead of
  // dropping it.
  view.setCursorPosition({23, 5}, true);
  ASSERT_EQ(view.firstVisibleRow(), 20u);
  const auto second = static_cast<int>(lines[20].size() + 1);
  const auto fourth = third + static_cast<int>(lines[22].size() + 1);
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  EXPECT_EQ(start, second + 2);
  EXPECT_EQ(end, fourth + 5);
  // The interface has LF where the view's own selection has CR LF, hence the conversion.
  EXPECT_EQ(text->text(start, end), Copied(view.selectedText()));
  EXPECT_EQ(text->cursorPosition(), fourth + 5);
  // A selection above the lines on screen is none of their text.
  view.setCursorPosition({1, 0});
  view.setCursorPosition({2, 0}, true);
  view.verticalScrollBar()->setValue(20);
  EXPECT_EQ(text->selectionCount(), 0);
  // A selection made through the interface is the view's.
  text->setSelection(0, second, second + 4);
  EXPECT_EQ(view.selectedText(), lines[21].left(4));
  // In English the lines are read in English.
  view.setEnglish(true);
  EXPECT_EQ(text->text(0, static_cast<int>(view.rowText(20).size())), view.rowText(20));
  EXPECT_NE(view.rowText(20), lines[20]);
}

// Switching keeps the view on the same lines: the top row and the cursor's line stay.
TEST_F(LogViewTest, SwitchingTheLanguageKeepsTheLinesInView) {
  model.Steps(200);
  view.Refresh();
  view.verticalScrollBar()->setValue(300);
  view.setCursorPosition({310, 40});
  // Set a second time because placing the cursor may have scrolled the view.
  view.verticalScrollBar()->setValue(300);
  // The last switch leaves the view in English for the lines that arrive below.
  for (bool english : {true, false, true}) {
    view.setEnglish(english);
    EXPECT_EQ(view.firstVisibleRow(), 300u);
    EXPECT_EQ(view.cursorPosition().line, 310u);
    // A translation can be shorter than column 40, and the cursor must then not lie beyond its
    // end.
    EXPECT_LE(view.cursorPosition().column, static_cast<std::size_t>(Rows()[310].size()));
  }
  // New lines arrive in English too.
  model.Steps(3);
  view.Refresh();
  EXPECT_EQ(view.shownText(), EnglishOf(model.sim.protocol().Bytes()));
}

TEST_F(LogViewTest, FindInEnglishMovesToEachMatchInOrderAndWraps) {
  AddPassenger(model.sim, "Пётр", 1, 4);
  model.Steps(60);
  view.Refresh();
  view.setEnglish(true);
  const QString text = view.shownText();
  const QString needle = QStringLiteral("HAS DECIDED TO");  // as written: "has decided to"
  QList<qsizetype> offsets;
  for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(needle, at + 1, Qt::CaseInsensitive))
    offsets << at;
  ASSERT_GE(offsets.size(), 3);
  auto lineOf = [&](qsizetype offset) { return text.left(offset).count(QStringLiteral("\r\n")); };
  // Measures from just after the last line end before the offset. With a CR LF at 100, a match at
  // 105 is in column 3.
  auto columnOf = [&](qsizetype offset) {
    return offset - (text.lastIndexOf(QStringLiteral("\r\n"), offset) + 2);
  };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < offsets.size(); ++i) {
      auto r = view.FindNext(needle);
      EXPECT_EQ(r, round > 0 && i == 0 ? LogTextView::FindResult::kWrapped
                                       : LogTextView::FindResult::kFound);
      EXPECT_EQ(view.selectedText(), QStringLiteral("has decided to"));
      // The anchor marks the start of the match. Line and column are both checked, since the
      // column must count the English text and not the Russian bytes behind it.
      EXPECT_EQ(static_cast<qsizetype>(view.anchorPosition().line), lineOf(offsets[i]));
      EXPECT_EQ(static_cast<qsizetype>(view.anchorPosition().column), columnOf(offsets[i]));
    }
  }
  view.setCursorPosition({0, 0});
  view.FindNext(needle);
  EXPECT_EQ(view.FindPrevious(needle), LogTextView::FindResult::kWrapped);
  EXPECT_EQ(static_cast<qsizetype>(view.cursorPosition().line), lineOf(offsets.last()));
  // After wrapping to the last match, the next search backwards is a plain hit on the one before
  // it.
  EXPECT_EQ(view.FindPrevious(needle), LogTextView::FindResult::kFound);
  EXPECT_EQ(static_cast<qsizetype>(view.cursorPosition().line),
            lineOf(offsets[offsets.size() - 2]));
  // A name is found as it is; the Russian texts are not there; nor is absent text.
  view.setCursorPosition({0, 0});
  // Case is ignored in the translated words and in the Cyrillic name within the same match.
  EXPECT_EQ(view.FindNext(QStringLiteral("passenger пётр")), LogTextView::FindResult::kFound);
  EXPECT_EQ(view.selectedText(), QStringLiteral("Passenger Пётр"));
  const Pos kept = view.cursorPosition();
  EXPECT_EQ(view.FindNext(QStringLiteral("Пассажир")), LogTextView::FindResult::kNotFound);
  EXPECT_EQ(view.FindNext(QStringLiteral("lift is stuck")), LogTextView::FindResult::kNotFound);
  EXPECT_EQ(view.FindNext(QStringLiteral("日本")), LogTextView::FindResult::kNotInCodePage);
  // Three failed searches in a row must not have moved the cursor from the match found before
  // them.
  EXPECT_EQ(view.cursorPosition(), kept);
  // With filters only the shown lines are searched.
  view.setKindMask(KindBit(LineKind::kA1));
  // The needle occurs in passenger events, which this filter hides.
  EXPECT_EQ(view.FindNext(needle), LogTextView::FindResult::kNotFound);
  // Back to the top, so that the first hit is reported as found and not as wrapped.
  view.setCursorPosition({0, 0});
  EXPECT_EQ(view.FindNext(QStringLiteral("automaton a1 kept")), LogTextView::FindResult::kFound);
  EXPECT_EQ(view.selectedText(), QStringLiteral("Automaton A1 kept"));
}

TEST(LogViewReadOnly, AReadOnlyProtocolIsShownButNotTouched) {
  logtest::LiveModel model;
  // Through the const watch the view can read the protocol but cannot ask it to keep cleared
  // bytes.
  const ProtocolWatch& ro = std::as_const(model.sim).protocolWatch();
  LogTextView view;
  view.setProtocol(&ro);
  view.Refresh();
  EXPECT_EQ(view.shownText(), Decoded(ro.protocol().Bytes()));
  model.sim.OnReset();
  EXPECT_TRUE(ro.Retained().empty()) << "retaining stays off";
  // With nothing retained, the old text is gone as soon as the model resets, so the view must be
  // empty until it refreshes, unlike a view with a writable watch.
  EXPECT_EQ(view.shownText(), QString());
  view.Refresh();
  EXPECT_EQ(view.shownText(), Decoded(ro.protocol().Bytes()));
  // Detaching is allowed at any moment, and a refresh without a protocol must leave an empty view.
  view.setProtocol(nullptr);
  view.Refresh();
  EXPECT_EQ(view.shownText(), QString());
}

}  // namespace
}  // namespace vantrel
