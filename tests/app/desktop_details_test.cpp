// The desktop's habits in the tool windows and the Log: Escape, places kept, windows shown
// beside the main window, names for screen readers, F10, Alt letters, Ctrl+F anywhere, copying
// with LF, and a double-click on a step's end marker.
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>

#include "AppTestSupport.h"
#include "app/HistoryWindow.h"
#include "app/LogDialog.h"
#include "app/SessionMenu.h"
#include "app/insight/Insight.h"
#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "app/logview/LogFindBar.h"
#include "app/logview/LogTextView.h"
#include "protocol/Cp1251.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using namespace res;

class DesktopDetailsTest : public test::MainWindowTest {
 protected:
  // `open` takes the main window as an argument, so the same list serves the fixture's window and
  // the second MainDialog of the restart test. It shows the tool window and hands back the one
  // shown.
  struct Tool {
    const char* name;
    std::function<QWidget*(MainDialog&)> open;
  };
  static std::vector<Tool> Tools() {
    return {
        {"States",
         [](MainDialog& w) -> QWidget* {
           w.insight().ShowStatesWindow();
           return &w.insight().States();
         }},
        {"Statistics",
         [](MainDialog& w) -> QWidget* {
           w.insight().ShowStatisticsWindow();
           return &w.insight().Statistics();
         }},
        {"History",
         [](MainDialog& w) -> QWidget* {
           w.sessionMenu().ShowHistoryWindow();
           return w.sessionMenu().historyWindow();
         }},
    };
  }
};

TEST_F(DesktopDetailsTest, EscapeClosesTheStatesAndStatisticsWindows) {
  for (const Tool& t : Tools()) {
    // History stays in Tools() for the test of places; Escape is tried here on the other two.
    if (std::string(t.name) == "History") continue;
    QWidget* w = t.open(*window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << t.name;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << t.name;
    // A typed key goes to the widget with the focus, so Escape is sent there; the window itself
    // gets it when nothing inside has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible()) << t.name;
    EXPECT_TRUE(window->isVisible()) << t.name << ": the program goes on";
  }
}

TEST_F(DesktopDetailsTest, ToolWindowsKeepTheirPlacesAcrossReopenAndRestart) {
  // Places left by an earlier test would otherwise decide where the windows open.
  QSettings().clear();
  // Three different points, one per tool in the order of Tools(), so a window that came back at
  // another's place would fail.
  const QPoint places[] = {{131, 147}, {251, 163}, {377, 189}};
  int i = 0;
  for (const Tool& t : Tools()) {
    QWidget* w = t.open(*window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << t.name;
    w->move(places[i]);
    w->resize(w->width() + 23, w->height() + 17);
    const QRect kept = w->geometry();
    w->close();
    // The result of this second open is dropped and `w` is read again below, so closing a tool
    // window must hide it and not delete it.
    t.open(*window);
    EXPECT_EQ(w->geometry(), kept) << t.name << ": reopened";
    w->close();
    ++i;
  }
  // A new run of the program: a new main window over a new session.
  window.reset();
  SessionModel other{7};
  MainDialog again(other);
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  // Counting starts again so that each tool meets the place it was given in the first loop.
  i = 0;
  for (const Tool& t : Tools()) {
    QWidget* w = t.open(again);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << t.name;
    // After a restart the position alone is compared; the size is checked on reopening.
    EXPECT_EQ(w->pos(), places[i]) << t.name << ": after a restart";
    w->close();
    ++i;
  }
  QSettings().clear();
}

TEST_F(DesktopDetailsTest, TheLogAndGoToStepShowBesideTheMainWindow) {
  QSettings().clear();
  window->move(100, 80);
  ClickControl(IDC_VIEW_LOG);
  LogDialog* log = window->logWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
  // Frame geometry takes in the title bar and borders, so the two windows may not overlap even
  // there.
  EXPECT_FALSE(log->frameGeometry().intersects(window->frameGeometry()))
      << "the Log at " << log->x() << "," << log->y();
  log->hide();
  ClickControl(IDC_STEP);
  ClickControl(IDC_STEP);
  bool beside = false;
  // The handler is set up before AskStep() opens the modal dialog, and its reject() ends it. If no
  // dialog came up, `beside` would stay false and the test would fail.
  test::WhenModal<GotoStepDialog>([&](GotoStepDialog* d) {
    beside = !d->frameGeometry().intersects(window->frameGeometry());
    d->reject();
  });
  window->sessionMenu().AskStep();
  EXPECT_TRUE(beside) << "Go to step over the main window";
}

TEST_F(DesktopDetailsTest, ScreenReadersGetNamesAndTheProtocol) {
  window->sessionMenu().ShowHistoryWindow();
  auto* slider = window->sessionMenu().historyWindow()->findChild<QSlider*>();
  ASSERT_NE(slider, nullptr);
  EXPECT_FALSE(slider->accessibleName().isEmpty()) << "the History slider";
  EXPECT_FALSE(window->logWindow()->textView()->accessibleName().isEmpty()) << "the Log's text";
}

TEST_F(DesktopDetailsTest, F10OpensTheMenuBar) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
  EXPECT_EQ(QApplication::activePopupWidget(), window->menuBar()->actions().front()->menu());
  // An open popup keeps grabbing the keyboard and mouse, so it is closed before the test ends.
  QApplication::activePopupWidget()->close();
}

TEST_F(DesktopDetailsTest, TheLogsButtonsHaveAltLettersAndCtrlFWorksAnywhereInIt) {
  LogDialog* log = window->logWindow();
  std::set<QKeySequence> letters;
  for (int id : {IDC_LOG_CLEAR, IDC_LOG_SAVE, IDOK}) {
    // mnemonic() turns the letter after the ampersand into a key sequence: "&Save" would give
    // Alt+S, and a text without an ampersand gives an empty one.
    const QKeySequence letter = QKeySequence::mnemonic(log->control<QPushButton>(id)->text());
    EXPECT_FALSE(letter.isEmpty()) << id;
    // insert() reports false for a sequence already in the set, which means two buttons share a
    // letter.
    EXPECT_TRUE(letters.insert(letter).second) << id << ": shared letter";
  }
  ClickControl(IDC_VIEW_LOG);
  ASSERT_TRUE(QTest::qWaitForWindowActive(log));
  QPushButton* ok = log->control<QPushButton>(IDOK);
  ok->setFocus();
  // The key goes to the native window, so Qt passes it on to the focused OK button as it would a
  // real key press.
  QTest::keyClick(log->windowHandle(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(log->textView()->findBar()->isVisible()) << "Ctrl+F with the focus on OK";
}

TEST_F(DesktopDetailsTest, CopyingFromTheLogGivesLfLineEnds) {
  Do(session::Command::Step(3));
  ClickControl(IDC_VIEW_LOG);
  LogTextView* view = window->logWindow()->textView();
  view->SelectAll();
  // The selection must hold CRLF to begin with, or the check for no CR in the copy would prove
  // nothing.
  ASSERT_TRUE(view->selectedText().contains("\r\n"));
  view->Copy();
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_FALSE(copied.contains('\r'));
  EXPECT_EQ(copied, QString(view->selectedText()).replace("\r\n", "\n"));
  // The selection clipboard exists on some platforms only, such as X11.
  if (QGuiApplication::clipboard()->supportsSelection()) {
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), copied) << "PRIMARY";
  }
}

TEST_F(DesktopDetailsTest, DoubleClickOnAStepsEndMarkerKeepsThatLineShown) {
  Do(session::Command::Live(true));
  Do(session::Command::Step(30));
  ClickControl(IDC_VIEW_LOG);
  LogTextView* view = window->logWindow()->textView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->logWindow()));
  view->Refresh();
  const std::string bytes = Protocol();
  std::string marker;
  // The protocol is kept in code page 1251 and this literal is UTF-8, so the marker is converted
  // before the search by bytes.
  ASSERT_TRUE(Utf8ToCp1251("<<<<< Шаг 12. Конец <<<<<", marker));
  const std::size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Rows count from 0, so the row of the marker is the number of line feeds before it.
  const std::size_t line =
      static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
  // Moving the cursor brings the line into view, which the row worked out below relies on.
  view->setCursorPosition({line, 0});
  const int h = QFontMetrics(view->font()).lineSpacing();
  const int row = static_cast<int>(line - view->firstVisibleRow());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(4, row * h + h / 2));
  EXPECT_EQ(sim.record().modelTime, 13u) << "the moment the end marker first exists";
  EXPECT_NE(Protocol().find(marker), std::string::npos);
  // Going back in time shortens the protocol, so the row must still exist before its text is read.
  ASSERT_LT(line, view->rowCount());
  EXPECT_EQ(view->rowText(line), QString::fromStdString(Cp1251ToUtf8(marker)));
  const std::size_t top = view->firstVisibleRow();
  // The integer division leaves out a row cut off at the bottom, so the line has to be wholly
  // visible.
  EXPECT_TRUE(line >= top && line < top + static_cast<std::size_t>(view->viewport()->height() / h))
      << "the clicked line is shown: line " << line << ", top " << top;
}

}  // namespace
}  // namespace vantrel
