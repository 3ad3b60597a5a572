// The Log window: showing and hiding with the check marks, the refresh moments, "Clear",
// and saving the protocol's bytes.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "AppTestSupport.h"
#include "app/LogDialog.h"
#include "app/insight/Insight.h"
#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "app/logview/LogFindBar.h"
#include "app/logview/LogTextView.h"
#include "protocol/Cp1251.h"
#include "protocol/Store.h"
#include "protocol/Translate.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;

// Most tests here compare Shown(), the text in the window, with Decoded(), the protocol as it is
// now. Equal means the window has been refreshed; different means it still holds an older copy.
class LogWindowTest : public MainWindowTest {
 protected:
  // The window is asked each time instead of keeping a pointer, because a test may replace the
  // main window.
  LogDialog* Log() const { return window->logWindow(); }
  QString Shown() const { return Log()->textView()->shownText(); }
  // The protocol holds code page 1251 bytes, so they are converted before being compared with the
  // text on screen.
  QString Decoded() const { return QString::fromStdString(Cp1251ToUtf8(sim.protocol().Bytes())); }
  // Three things must agree: the window's visibility, the check box and the menu item's check
  // mark. `how` names the case in a failure.
  void ExpectShown(bool visible, const char* how) {
    EXPECT_EQ(Log()->isVisible(), visible) << how;
    EXPECT_EQ(Checked(IDC_VIEW_LOG), visible) << how;
    EXPECT_EQ(window->action(ID_LOG_WINDOW)->isChecked(), visible) << how;
  }
};

// Each pair starts with the window hidden and leaves it hidden. That order matters, because the
// box and the menu item are toggles and would hide a window that was still open.
TEST_F(LogWindowTest, EveryWayOfShowingAndHidingKeepsBoxAndCheckMarkInStep) {
  struct Way {
    const char* name;
    std::function<void()> show, hide;
  };
  auto button = [this] { ClickControl(IDC_VIEW_LOG); };
  auto item = [this] { window->action(ID_LOG_WINDOW)->trigger(); };
  const Way ways[] = {
      {"box twice", button, button},
      {"menu twice", item, item},
      {"box, then menu", button, item},
      {"menu, then OK", item, [this] { Click(Child(Log(), IDOK)); }},
      {"box, then Escape", button, [this] { QTest::keyClick(Log(), Qt::Key_Escape); }},
      {"box, then Enter on OK", button,
       [this] {
         // The focus is put on OK first, since the case is about Enter on that button.
         Child(Log(), IDOK)->setFocus();
         QTest::keyClick(Child(Log(), IDOK), Qt::Key_Return);
       }},
      {"box, then closed by the window manager", button, [this] { Log()->close(); }},
  };
  for (const Way& w : ways) {
    w.show();
    ExpectShown(true, w.name);
    w.hide();
    ExpectShown(false, w.name);
  }
}

// The window system moves and enlarges the window; every way of hiding it keeps that place and
// size for the next show, and each show takes the keyboard, so Escape closes the Log only.
TEST_F(LogWindowTest, KeepsItsPlaceAndSizeAcrossHideAndShowAndTakesTheKeyboard) {
  // The template gives its size in dialog units, so it is converted to pixels before it is
  // compared with the widget.
  const QSize templateSize = DialogSizeToPixels(LogTemplate().w, LogTemplate().h);
  auto show = [this] { ClickControl(IDC_VIEW_LOG); };
  show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Log()));
  EXPECT_EQ(Log()->size(), templateSize) << "the template's size is the default";
  EXPECT_EQ(Log()->minimumSize(), templateSize);
  const QRect centred = Log()->geometry();
  // Both the place and the size are changed from the defaults, by an offset of (-60, 45) and 150
  // by 90 more pixels, so a fall back to either default would show.
  QRect placed(centred.topLeft() + QPoint(-60, 45), templateSize + QSize(150, 90));
  // Within the screen, as a window manager keeps it.
  const QRect screen = Log()->screen()->availableGeometry();
  // The width is limited first because the limit for the left edge depends on it. On a screen 800
  // wide starting at 0, the width is at most 760 and the left edge lies between 10 and 30. The
  // margin of 40 keeps the lower bound of the clamp below the upper one.
  placed.setWidth(std::min(placed.width(), screen.width() - 40));
  placed.moveLeft(
      std::clamp(placed.left(), screen.left() + 10, screen.right() + 1 - 10 - placed.width()));
  // On a screen too narrow for the enlarged window the test stops here, since keeping the size
  // would then prove nothing.
  ASSERT_GT(placed.width(), templateSize.width());
  Log()->windowHandle()->setGeometry(placed);  // as a window manager does, not through the widget
  // The new geometry reaches the widget through the event loop, so it is awaited, not read at
  // once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Log()->geometry() == placed; }, 2000));
  ClickControl(IDC_VIEW_LOG);
  ASSERT_FALSE(Log()->isVisible());

  struct Way {
    const char* name;
    std::function<void()> hide;
  };
  // Escape is sent to the widget that has the focus, not to the Log itself, so that case depends
  // on the Log having really taken the keyboard.
  const Way ways[] = {
      {"View log", [this] { ClickControl(IDC_VIEW_LOG); }},
      {"menu item", [this] { window->action(ID_LOG_WINDOW)->trigger(); }},
      {"OK", [this] { Click(Child(Log(), IDOK)); }},
      {"close box", [this] { Log()->close(); }},
      {"Escape", [this] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
  };
  for (const Way& w : ways) {
    // The main window is made active before each show. Otherwise the Log could still be active
    // from the round before, and the check below would say nothing about this show.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << w.name;
    show();
    // (A tool window counts as active with its owner for qWaitForWindowActive.)
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == Log(); }, 2000))
        << w.name << ": the Log takes the keyboard";
    w.hide();
    ASSERT_FALSE(Log()->isVisible()) << w.name;
    EXPECT_TRUE(window->isVisible()) << w.name;
    show();
    // The second show follows the hiding under test, so this is where a lost place or size would
    // appear.
    EXPECT_EQ(Log()->geometry(), placed) << w.name;
    // Hides the window again, so that the toggle in the next round's show() opens it.
    ClickControl(IDC_VIEW_LOG);
  }
}

// The text box takes all the extra room. The buttons keep their size, move down by the full extra
// height and sideways by half the extra width. For 200 by 120 that is 100 to the right and 120
// down.
TEST_F(LogWindowTest, GrowsBeyondItsTemplateWithTheTextBoxAndKeepsTheButtonsBelowIt) {
  ClickControl(IDC_VIEW_LOG);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Log()));
  QWidget* view = Log()->textView();
  const QRect view0 = view->geometry();
  std::map<int, QRect> buttons0;
  for (int id : {IDC_LOG_CLEAR, IDC_LOG_SAVE, IDOK}) buttons0[id] = Log()->control(id)->geometry();
  QWidget* language = Log()->englishButton();
  const QRect language0 = language->geometry();
  const QSize grow(200, 120);
  Log()->resize(Log()->size() + grow);
  EXPECT_EQ(view->geometry(), view0.adjusted(0, 0, grow.width(), grow.height()));
  for (auto& [id, r] : buttons0)
    EXPECT_EQ(Log()->control(id)->geometry(), r.translated(grow.width() / 2, grow.height())) << id;
  EXPECT_EQ(language->geometry(), language0.translated(grow.width() / 2, grow.height()));
  LogFilterBar* bar = Log()->filterBar();
  EXPECT_EQ(bar->width(), view->width());
  for (auto kind : {LineKind::kA0, LineKind::kA2, LineKind::kEvent}) {
    // The toggles are children of the filter bar, so their corners are mapped to the window before
    // being compared with the buttons.
    const QRect r(bar->toggle(kind)->mapTo(Log(), QPoint(0, 0)), bar->toggle(kind)->size());
    EXPECT_TRUE(Log()->rect().contains(r));
    for (auto& [id, b] : buttons0) EXPECT_FALSE(r.intersects(Log()->control(id)->geometry())) << id;
    EXPECT_FALSE(r.intersects(language->geometry()));
  }
  // No smaller than the template.
  Log()->resize(100, 100);
  EXPECT_EQ(Log()->size(), DialogSizeToPixels(LogTemplate().w, LogTemplate().h));
  // Going back to the smallest size must restore the first layout exactly, with no drift from the
  // enlarging.
  EXPECT_EQ(view->geometry(), view0);
}

// In a QDialog, Enter normally presses the default button, and OK here hides the window. The text
// box has to keep the key for itself.
TEST_F(LogWindowTest, EnterInTheTextBoxDoesNotCloseTheWindow) {
  ClickControl(IDC_VIEW_LOG);
  Log()->textView()->setFocus();
  QTest::keyClick(Log()->textView(), Qt::Key_Return);
  ExpectShown(true, "Enter in the text box");
}

// The three moments are the first show, a step while the window is open, and showing it again
// after it was hidden. Between them the window keeps its copy, even if the protocol grows.
TEST_F(LogWindowTest, ShowsTheProtocolAtTheThreeRefreshMoments) {
  ClickControl(IDC_VIEW_LOG);
  EXPECT_FALSE(Shown().isEmpty()) << "the first show has the reset's lines";
  EXPECT_EQ(Shown(), Decoded());
  ClickControl(IDC_STEP);
  EXPECT_EQ(Shown(), Decoded()) << "a step refreshes an open window";
  // A line written outside a step shows at the next step.
  ClickControl(IDC_CABIN_CALL_0 + 1);
  // The call has written a line the window does not show yet. This also makes the equality after
  // the step meaningful, since the two texts really differed.
  EXPECT_NE(Shown(), Decoded());
  ClickControl(IDC_STEP);
  EXPECT_EQ(Shown(), Decoded());
  // Hidden, the window keeps its old copy until it is shown again.
  ClickControl(IDC_VIEW_LOG);
  const QString old = Shown();
  ClickControl(IDC_STEP);
  EXPECT_EQ(Shown(), old);
  ClickControl(IDC_VIEW_LOG);
  EXPECT_EQ(Shown(), Decoded());
}

// Both sides are emptied at once, and the step afterwards must bring new lines without the old
// text returning.
TEST_F(LogWindowTest, ClearEmptiesProtocolAndBoxAndTheNextStepShowsOnlyNewLines) {
  ClickControl(IDC_VIEW_LOG);
  ClickControl(IDC_STEP);
  Click(Child(Log(), IDC_LOG_CLEAR));
  EXPECT_TRUE(sim.protocol().Bytes().empty());
  EXPECT_TRUE(Shown().isEmpty());
  ClickControl(IDC_STEP);
  EXPECT_FALSE(Shown().isEmpty());
  EXPECT_EQ(Shown(), Decoded());
}

// The reset starts a new protocol but does not refresh the window, so the text before it can still
// be read until the next step.
TEST_F(LogWindowTest, AfterResetTheOldTextStaysUntilTheNextStep) {
  ClickControl(IDC_VIEW_LOG);
  ClickControl(IDC_STEP);
  ClickControl(IDC_STEP);
  const QString old = Shown();
  ClickControl(ID_RESET);
  EXPECT_EQ(Shown(), old);
  ClickControl(IDC_STEP);
  EXPECT_EQ(Shown(), Decoded());
}

TEST_F(LogWindowTest, TextBoxUsesTheLogFontAndBothScrollBars) {
  const QFont f = Log()->textView()->font();
  EXPECT_EQ(f.family(), "Liberation Mono");
  // A cell height of 15, as the log font is given: an em of 13 px in Liberation Mono.
  EXPECT_EQ(f.pixelSize(), 13);
  const QFontMetrics fm(f);
  // The font's real height is allowed to differ by one pixel from the 15 wanted, since rounding of
  // the metrics may vary.
  EXPECT_NEAR(fm.ascent() + fm.descent(), 15, 1);
  EXPECT_EQ(Log()->textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Log()->textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Log()->windowTitle(), "Log");
}

// Saves through the file dialog into folder `dir`, keeping the offered name "log".
void SaveThroughDialog(LogDialog* log, const QString& dir, QStringList* filters = nullptr) {
  // The callback copies the folder and the pointer. The pointer may be null, in which case the
  // filters are not reported.
  WhenModal<QFileDialog>([filters, dir](QFileDialog* d) {
    if (filters) *filters = d->nameFilters();
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->defaultSuffix(), "txt");
    // This is the name box of Qt's own file dialog, found by its object name. The assertion stops
    // the callback before a null pointer is used.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "log");
    d->setDirectory(dir);
    // Changing the folder must not clear or change the offered name.
    EXPECT_EQ(name->text(), "log");
    // QFileDialog makes accept() protected, while QDialog has it public. The call through the base
    // class still reaches the file dialog's own version.
    static_cast<QDialog*>(d)->accept();
    // accept() leaves the dialog open if it cannot take the name. It is then rejected, so the test
    // reports a failure instead of hanging in the modal loop.
    if (d->isVisible()) {
      ADD_FAILURE() << "the file dialog did not take the name";
      static_cast<QDialog*>(d)->reject();
    }
  });
  Click(Child(log, IDC_LOG_SAVE));
}

// A file that cannot be opened gives a marker text, so it cannot be mistaken for an empty file.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST_F(LogWindowTest, SaveWritesExactlyTheProtocolsBytesToLogTxt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Do(session::Command::Cabin(2));  // Russian lines in code page 1251, CR LF after each
  Do(session::Command::Step(30));
  ClickControl(IDC_VIEW_LOG);
  QStringList filters;
  SaveThroughDialog(Log(), dir.path(), &filters);
  EXPECT_EQ(filters, (QStringList{"Text files (*.txt)", "All files (*.*)"}));
  // The offered name is "log" and the suffix comes from the dialog's default, which gives log.txt.
  const QByteArray saved = ReadAll(dir.filePath("log.txt"));
  const std::string bytes(sim.protocol().Bytes());
  EXPECT_EQ(saved.size(), static_cast<qsizetype>(bytes.size()));
  // The comparison sits inside EXPECT_TRUE so that a failure does not print the whole protocol.
  // The sizes are compared separately above and do appear.
  EXPECT_TRUE(saved == QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  EXPECT_TRUE(saved.contains("\r\n"));
  // The letters А to я take the bytes C0 to FF in this code page. The cast is needed because plain
  // char may be signed, and such a byte would then be negative and fail the test.
  EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0xC0;
  })) << "Cyrillic letters are saved as code page 1251 bytes";
  EXPECT_TRUE(messages.shown.empty());
}

// The protocol in its file store, as in the program.
class FileStoreLogWindowTest : public LogWindowTest {
 protected:
  // The store is chosen before the base class sets up, so the rest of the set-up already runs with
  // the file store in place.
  void SetUp() override {
    StoreSettings settings;
    settings.folder = store.path().toStdString();
    std::string why;
    ASSERT_TRUE(model.UseProtocolStore(settings, &why)) << why;
    LogWindowTest::SetUp();
  }
  // Counts the 512-byte units really allocated to the file. The file's length would not do, as it
  // can stay the same when space inside the file is given back.
  static blkcnt_t Blocks(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_blocks;
  }
  QTemporaryDir store;
};

// The space goes back once the Log has let go of the old text: after a reset the old text
// stays shown until the next step, and so do its bytes. Text that "Clear" took away is kept for
// a move back in time until the history lets go of it at the next reset.
TEST_F(FileStoreLogWindowTest, ClearAndResetGiveTheStoreSpaceBackOnceTheLogLetsGo) {
  // `shownUntilNextStep` marks the command after which the window keeps the old text, so that an
  // extra step is needed before the space is free.
  struct Case {
    const char* name;
    int command;
    bool shownUntilNextStep;
  };
  for (const Case& c : {Case{"Clear", IDC_LOG_CLEAR, false}, Case{"Reset", ID_RESET, true}}) {
    // Control IDC_VIEW_LOG is a toggle, so it is clicked just when the window is hidden; in the
    // second round it is already open.
    if (!Log()->isVisible()) ClickControl(IDC_VIEW_LOG);
    Do(session::Command::Step(3000));
    ClickControl(IDC_STEP);
    const int fd = sim.protocol().StoreFile();
    const QString shown = Shown();
    // Makes sure that the text really takes up space in the file, so that zero blocks later means
    // it was given back.
    ASSERT_GT(Blocks(fd) * 512, static_cast<blkcnt_t>(sim.protocol().Size())) << c.name;
    if (c.command == IDC_LOG_CLEAR) {
      Click(Child(Log(), IDC_LOG_CLEAR));
      EXPECT_GT(Blocks(fd), 0) << "kept for a move back";
      EXPECT_EQ(Shown(), Decoded()) << c.name;
      // A duplicate descriptor keeps the old file reachable for the block count, even if the reset
      // makes the store close its own descriptor.
      const int held = ::dup(fd);
      ClickControl(ID_RESET);
      ClickControl(IDC_STEP);
      EXPECT_EQ(Blocks(held), 0) << "given back when the history lets go";
      ::close(held);
      // "Clear" has its checks above, because its space comes back at the following reset. The
      // lines below are for the reset case.
      continue;
    }
    ClickControl(c.command);
    if (c.shownUntilNextStep) {
      EXPECT_EQ(Shown(), shown) << c.name;
      // The window still shows the old text at this point, so its bytes must still be in the file.
      EXPECT_GT(Blocks(fd), 0) << c.name;
      ClickControl(IDC_STEP);
    }
    EXPECT_EQ(Blocks(fd), 0) << c.name;
    EXPECT_EQ(Shown(), Decoded()) << c.name;
  }
}

TEST_F(FileStoreLogWindowTest, SaveCopiesTheStoresBytes) {
  QTemporaryDir dir;
  Do(session::Command::Step(3000));
  const QString path = dir.filePath("saved.txt");
  ASSERT_TRUE(Log()->SaveTo(path));
  const QByteArray saved = ReadAll(path);
  EXPECT_TRUE(saved == QByteArray(sim.protocol().Bytes().data(),
                                  static_cast<qsizetype>(sim.protocol().Size())));
  EXPECT_TRUE(messages.shown.empty());
}

// The existence check comes first because QFile also reports size 0 for a file that does not
// exist.
TEST_F(LogWindowTest, SavingAnEmptyProtocolGivesAnEmptyFile) {
  QTemporaryDir dir;
  ClickControl(IDC_VIEW_LOG);
  Click(Child(Log(), IDC_LOG_CLEAR));
  SaveThroughDialog(Log(), dir.path());
  QFile f(dir.filePath("log.txt"));
  ASSERT_TRUE(f.exists());
  EXPECT_EQ(f.size(), 0);
}

// The folder is set before the dialog is rejected, so a file written in spite of the cancel would
// land in the folder examined below.
TEST_F(LogWindowTest, CancelledSaveWritesNothing) {
  QTemporaryDir dir;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    d->setDirectory(dir.path());
    static_cast<QDialog*>(d)->reject();
  });
  Click(Child(Log(), IDC_LOG_SAVE));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(messages.shown.empty());
}

// While alive, file permissions apply to this process even when it runs as root.
class WithoutPermissionOverride {
 public:
  // If the capabilities cannot be read or set, `lowered_` stays false and the process is left as
  // it was.
  WithoutPermissionOverride() {
    // Version 3 of this interface passes 64 capability bits as two 32-bit halves, which is why the
    // data arrays have two elements.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    // Both capabilities have numbers below 32, so they are in the first element. Just the
    // effective set is lowered; the permitted set stays, which is what allows the destructor to
    // raise them again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  // Restores the saved sets, and does so only if the constructor really lowered them.
  ~WithoutPermissionOverride() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

// The file already exists with known contents, and the folder is made read-only, so no new file
// can be created in it and none can be replaced.
TEST_F(LogWindowTest, FailedSaveReportsTheFileAndLeavesTheOldFileAsItWas) {
  QTemporaryDir dir;
  const QString path = dir.filePath("kept.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents\r\n");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  const std::string protocolBefore(sim.protocol().Bytes());
  bool saved;
  {
    // The inner block ends the lowered rights straight after the save. The folder's mode is then
    // put back as well, so that the temporary folder can be deleted at the end.
    WithoutPermissionOverride asUser;
    saved = Log()->SaveTo(path);
  }
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  EXPECT_FALSE(saved);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  // The message must name the path, so the user knows which file was not written.
  EXPECT_TRUE(messages.shown[0].text.contains(path)) << messages.shown[0].text.toStdString();
  EXPECT_EQ(ReadAll(path), QByteArray("old contents\r\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.txt"})
      << "no temporary file is left";
  EXPECT_EQ(sim.protocol().Bytes(), protocolBefore);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// The filters change just what is displayed. Two kinds are switched off and one is left on, so the
// test sees both that lines disappear and that others remain.
TEST_F(LogWindowTest, FiltersHideLinesButASaveWritesEveryByte) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Do(session::Command::Cabin(3));
  Do(session::Command::Step(40));
  ClickControl(IDC_VIEW_LOG);
  LogFilterBar* bar = Log()->filterBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // The toggles stand beside the buttons on their row, none under a button.
  for (auto kind :
       {LineKind::kA0, LineKind::kA1, LineKind::kA2, LineKind::kStep, LineKind::kEvent}) {
    QToolButton* t = bar->toggle(kind);
    const QRect r(t->mapTo(Log(), QPoint(0, 0)), t->size());
    EXPECT_TRUE(Log()->rect().contains(r)) << t->text().toStdString();
    for (int id : {IDC_LOG_CLEAR, IDC_LOG_SAVE, IDOK})
      EXPECT_FALSE(r.intersects(Log()->control(id)->geometry()))
          << t->text().toStdString() << " under " << id;
  }
  Click(bar->toggle(LineKind::kA0));
  Click(bar->toggle(LineKind::kStep));
  const QString shown = Shown();
  EXPECT_FALSE(shown.contains(QStringLiteral(" Автомат A0")));
  EXPECT_FALSE(shown.contains(QStringLiteral(">>>>>")));
  // The lines of A1 are still there, so the filter did not simply empty the window.
  EXPECT_TRUE(shown.contains(QStringLiteral("    Автомат A1")));
  SaveThroughDialog(Log(), dir.path(), nullptr);
  const std::string bytes(sim.protocol().Bytes());
  EXPECT_TRUE(ReadAll(dir.filePath("log.txt")) ==
              QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The Log window in English: the toggle, the remembered choice, find, Export English and Save.
class EnglishLogTest : public LogWindowTest {
 protected:
  // The language is kept in the settings and would carry over to later tests, so it is removed
  // after each one. Each test of this class thereby starts in Russian.
  void TearDown() override {
    LogWindowTest::TearDown();
    QSettings().remove(QStringLiteral("LogWindow/language"));
  }
  QString Remembered() const {
    return QSettings().value(QStringLiteral("LogWindow/language")).toString();
  }
  QString English() const {
    std::string out;
    // The lines are joined with CR LF because that is how the window's text holds them; the export
    // test uses LF.
    AppendEnglishLinesUtf8(sim.protocol().Bytes(), out, "\r\n", true);
    return QString::fromStdString(out);
  }
};

TEST_F(EnglishLogTest, TheToggleShowsEnglishRemembersItAndTheStatesWindowFollows) {
  Do(session::Command::Cabin(3));
  // The clicks take the model from step 1 to step 31, so the single step further down writes the
  // lines of step 32.
  for (int i = 0; i < 30; ++i) ClickControl(IDC_STEP);
  ClickControl(IDC_VIEW_LOG);
  // The States window is opened before the language is switched, so it has to follow the toggle
  // while open.
  window->action(ID_STATES_WINDOW)->trigger();
  insight::StatesWindow& states = window->insight().States();
  // Russian at first (the toggle up), the toggle on the buttons' row between the automata's
  // toggles and "Clear", under no other control; every caption of the row fits its button.
  QToolButton* toggle = Log()->englishButton();
  EXPECT_EQ(toggle->text(), "English");
  EXPECT_TRUE(toggle->isCheckable());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(Shown(), Decoded());
  // `taken` collects the rectangles the toggle must not overlap, and `row` the buttons whose
  // captions must fit. Everything is in the Log window's coordinates.
  std::vector<QRect> taken;
  for (int id : {IDC_LOG_CLEAR, IDC_LOG_SAVE, IDOK})
    taken.push_back(Log()->control(id)->geometry());
  std::vector<QToolButton*> row{toggle};
  for (auto kind :
       {LineKind::kA0, LineKind::kA1, LineKind::kA2, LineKind::kStep, LineKind::kEvent}) {
    QToolButton* t = Log()->filterBar()->toggle(kind);
    taken.emplace_back(t->mapTo(Log(), QPoint(0, 0)), t->size());
    row.push_back(t);
  }
  for (QToolButton* b : row) {
    const QRect r(b->mapTo(Log(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
    EXPECT_TRUE(Log()->rect().contains(r)) << b->text().toStdString();
    EXPECT_EQ(r.center().y(), Log()->control(IDOK)->geometry().center().y());
    // The caption needs three pixels free on each side.
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 2 * 3, r.width())
        << "\"" << b->text().toStdString() << "\" is wider than its button";
  }
  const QRect toggleRect(toggle->mapTo(Log(), QPoint(0, 0)), toggle->size());
  for (const QRect& other : taken) EXPECT_FALSE(toggleRect.intersects(other));
  const QToolButton* a2 = Log()->filterBar()->toggle(LineKind::kA2);
  // The point at the right edge of the A2 toggle must lie left of the English one.
  EXPECT_LT(a2->mapTo(Log(), QPoint(a2->width(), 0)).x(), toggleRect.left());
  EXPECT_LT(toggleRect.right(), Log()->control(IDC_LOG_CLEAR)->geometry().left());

  Click(toggle);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(Shown(), English());
  EXPECT_EQ(Remembered(), QStringLiteral("english"));
  EXPECT_TRUE(states.english());
  // The word for "returned" marks the language of the trace; after switching back, the Russian
  // word is expected in its place.
  EXPECT_TRUE(states.StepLines().join('\n').contains(QStringLiteral(" - returned ")));
  // New steps come in English; the protocol stays Russian.
  ClickControl(IDC_STEP);
  EXPECT_EQ(Shown(), English());
  EXPECT_TRUE(Decoded().contains(QStringLiteral("Шаг 32. Начало")));

  // The next window starts in English.
  {
    // A second window on the same model starts in English, although nothing was clicked in it, so
    // the choice was read from the settings.
    LogDialog again(model, nullptr);
    EXPECT_TRUE(again.english());
    EXPECT_TRUE(again.englishButton()->isChecked());
  }
  Click(toggle);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(Shown(), Decoded());
  EXPECT_EQ(Remembered(), QStringLiteral("russian"));
  EXPECT_FALSE(states.english());
  EXPECT_TRUE(states.StepLines().join('\n').contains(QStringLiteral(" - вернул ")));
  LogDialog third(model, nullptr);
  EXPECT_FALSE(third.english());
}

// A program started after English was chosen shows the Log and the States window's trace in it.
TEST_F(EnglishLogTest, TheNextStartReadsTheRememberedChoice) {
  QSettings().setValue(QStringLiteral("LogWindow/language"), QStringLiteral("english"));
  // The old window is destroyed before the new one is made. Assigning directly would build the new
  // one first, and two main windows would exist on the same model for a moment.
  window.reset();
  window = std::make_unique<MainDialog>(model);
  window->show();
  ClickControl(IDC_STEP);
  ClickControl(IDC_VIEW_LOG);
  EXPECT_TRUE(Log()->english());
  EXPECT_TRUE(Log()->englishButton()->isChecked());
  EXPECT_EQ(Shown(), English());
  window->action(ID_STATES_WINDOW)->trigger();
  EXPECT_TRUE(window->insight().States().english());
  EXPECT_TRUE(window->insight().States().StepLines().join('\n').contains(
      QStringLiteral("x2_1: Have new calls come in (at the previous step)? - returned ")));
}

// A choice that cannot be stored is said once; the window shows the language chosen all the same.
TEST_F(EnglishLogTest, AChoiceThatCannotBeRememberedIsSaidOnceAndStillShown) {
  const QString file = QSettings().fileName();
  const QString folder = QFileInfo(file).absolutePath();
  // The settings folder may not exist yet, and its mode can be changed just when it does.
  ASSERT_TRUE(QDir().mkpath(folder));
  ClickControl(IDC_VIEW_LOG);
  ::chmod(QFile::encodeName(folder).constData(), 0555);
  {
    WithoutPermissionOverride asUser;
    // Three clicks mean three failed attempts to store the choice, while a single message is
    // expected below. An odd number leaves the window in English.
    for (int i = 0; i < 3; ++i) Click(Log()->englishButton());  // English, Russian, English
  }
  ::chmod(QFile::encodeName(folder).constData(), 0755);
  EXPECT_TRUE(Log()->english());
  EXPECT_EQ(Shown(), English());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kWarning);
  EXPECT_TRUE(messages.shown[0].text.contains(file)) << messages.shown[0].text.toStdString();
  // Shows that storing really failed, so the English seen on screen came from the clicks alone.
  EXPECT_NE(Remembered(), QStringLiteral("english"));
}

TEST_F(EnglishLogTest, TheFindBarSearchesTheEnglishText) {
  // Twenty steps take the model past step 12, which the searches below look for.
  for (int i = 0; i < 20; ++i) ClickControl(IDC_STEP);
  ClickControl(IDC_VIEW_LOG);
  Click(Log()->englishButton());
  LogTextView* view = Log()->textView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(view->findBar()->isVisible());
  // The letter case differs from the text on purpose: the search finds "Step 12. Beginning" all
  // the same.
  view->findBar()->field()->setText(QStringLiteral("STEP 12. beginning"));
  QTest::keyClick(view->findBar()->field(), Qt::Key_Return);
  EXPECT_EQ(view->selectedText(), QStringLiteral("Step 12. Beginning"));
  EXPECT_EQ(view->rowText(view->cursorPosition().line),
            QStringLiteral(">>>>> Step 12. Beginning >>>>>"));
  // The search works on the text shown, so Russian words are not found while English is displayed.
  view->findBar()->field()->setText(QStringLiteral("Шаг 12"));
  QTest::keyClick(view->findBar()->field(), Qt::Key_Return);
  EXPECT_EQ(view->findBar()->status(), QStringLiteral("Not found"));
  Click(Log()->englishButton());  // back to Russian
  ASSERT_FALSE(Log()->english());
  // The same words, still in the field, are found once the Russian text is back.
  QTest::keyClick(view->findBar()->field(), Qt::Key_Return);
  EXPECT_EQ(view->selectedText(), QStringLiteral("Шаг 12"));
}

// Export English writes the English as UTF-8 lines ending in LF; Save still writes the Russian
// bytes, whatever language is shown; a failed export is reported and leaves the old file.
TEST_F(EnglishLogTest, ExportEnglishWritesUtf8AndSaveStillWritesTheProtocolsBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string name;
  // The simulation takes names as code page 1251 bytes. The exported text further down must
  // contain the same name as UTF-8.
  Utf8ToCp1251("Пётр", name);
  AddPassenger(2, 4, 600, 0, name);
  for (int i = 0; i < 60; ++i) ClickControl(IDC_STEP);
  ClickControl(IDC_VIEW_LOG);
  Click(Log()->englishButton());
  // Export English... is in the text box's context menu, below Copy, Select All and Find, and on
  // Ctrl+E; either way asks for "log-english" and writes the same file.
  auto answerFileDialog = [&] {
    WhenModal<QFileDialog>([&](QFileDialog* d) {
      EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(d->defaultSuffix(), "txt");
      auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name->text(), "log-english");
      d->setDirectory(dir.path());
      static_cast<QDialog*>(d)->accept();
    });
  };
  const struct {
    const char* name;
    std::function<void()> ask;
  } ways[] = {
      {"context menu",
       [&] {
         QStringList items;
         WhenModal<QMenu>([&](QMenu* menu) {
           QAction* exportItem = nullptr;
           for (QAction* a : menu->actions()) {
             if (a->isSeparator()) continue;
             items << a->text();
             // The item is recognised by its action, not by its caption, so the captions are left
             // to the list comparison below.
             if (a == Log()->exportEnglishAction()) exportItem = a;
           }
           // A missing or disabled item must not stop the callback, since the menu still has to be
           // closed. The failure then shows in the list of items or in the missing file.
           if (exportItem && exportItem->isEnabled()) {
             answerFileDialog();
             exportItem->trigger();
           }
           menu->close();
         });
         // In a scroll area the mouse's context-menu events arrive at the viewport, so the event
         // is sent there.
         QWidget* viewport = Log()->textView()->viewport();
         QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                 viewport->mapToGlobal(QPoint(20, 20)));
         QApplication::sendEvent(viewport, &event);
         EXPECT_EQ(items, (QStringList{"&Copy", "Select &All", "&Find...", "Export &English...",
                                       "&Break on lines like this"}));
       }},
      {"Ctrl+E",
       [&] {
         answerFileDialog();
         // The key combination works just in the active window, so the Log is activated first.
         Log()->activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(Log()));
         QTest::keyClick(Log()->textView(), Qt::Key_E, Qt::ControlModifier);
       }},
  };
  std::string want;
  AppendEnglishLinesUtf8(sim.protocol().Bytes(), want, "\n", true);
  for (const auto& way : ways) {
    // The file from the previous way is removed. Otherwise the second way could pass without
    // having written anything.
    QFile::remove(dir.filePath("log-english.txt"));
    way.ask();
    EXPECT_TRUE(ReadAll(dir.filePath("log-english.txt")) ==
                QByteArray(want.data(), static_cast<qsizetype>(want.size())))
        << way.name;
  }
  const QByteArray exported = ReadAll(dir.filePath("log-english.txt"));
  EXPECT_FALSE(exported.contains('\r'));
  EXPECT_TRUE(exported.contains(" ** Passenger Пётр on floor 2 has decided to get to floor 4"));
  EXPECT_TRUE(exported.startsWith(">>>>> Step 1. Beginning >>>>>\n"));
  // As many line ends as in the protocol: the translation goes line by line and neither drops nor
  // adds any.
  EXPECT_EQ(exported.count('\n'),
            static_cast<qsizetype>(
                std::count(sim.protocol().Bytes().begin(), sim.protocol().Bytes().end(), '\n')));

  // The window is still in English here, yet Save must write the Russian bytes.
  SaveThroughDialog(Log(), dir.path(), nullptr);
  const std::string bytes(sim.protocol().Bytes());
  EXPECT_TRUE(ReadAll(dir.filePath("log.txt")) ==
              QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  EXPECT_TRUE(messages.shown.empty());

  // The folder in this path does not exist, so the file cannot be created there.
  const QString blocked = dir.filePath("no-such-folder/english.txt");
  EXPECT_FALSE(Log()->ExportEnglishTo(blocked));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_TRUE(messages.shown[0].text.contains(blocked)) << messages.shown[0].text.toStdString();
  EXPECT_EQ(ReadAll(dir.filePath("log-english.txt")), exported);
}

using InsightMenu = MainWindowTest;

// Both windows are opened before the call and the step, so what they show afterwards must have
// come from following the model.
TEST_F(InsightMenu, ViewMenuOpensTheStatesAndStatisticsWindowsWhichFollowTheSteps) {
  window->action(ID_STATES_WINDOW)->trigger();
  window->action(ID_STATISTICS_WINDOW)->trigger();
  insight::StatesWindow& states = window->insight().States();
  EXPECT_TRUE(states.isVisible());
  EXPECT_TRUE(window->insight().Statistics().isVisible());
  Do(session::Command::Cabin(4));
  // Taken after the cabin call, so the difference of one below is due to the step alone.
  const std::size_t samples = window->insight().samples().Size();
  ClickControl(IDC_STEP);
  // The step woke the controller: its reasoning of that step is listed.
  EXPECT_TRUE(
      states.StepLines().join("\n").contains(QStringLiteral("x2_1: Поступили ли новые вызовы")));
  EXPECT_EQ(window->insight().samples().Size(), samples + 1);
  // Usable while Auto runs: neither item is greyed.
  Click(window->control(IDC_AUTO));
  EXPECT_TRUE(window->action(ID_STATES_WINDOW)->isEnabled());
  EXPECT_TRUE(window->action(ID_STATISTICS_WINDOW)->isEnabled());
  // Switches Auto off again, so it does not go on running steps when the test ends.
  Click(window->control(IDC_AUTO));
}

}  // namespace
}  // namespace vantrel
