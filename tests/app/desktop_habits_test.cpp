// Desktop habits: the keyboard shortcuts, what is remembered between runs and where, the names
// and tooltips that assistive tools and the pointer show, and the floor call buttons from the
// keyboard.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "AppTestSupport.h"
#include "app/AboutDialog.h"
#include "app/HumanPropertiesDialog.h"
#include "app/LogDialog.h"
#include "app/Settings.h"
#include "app/TimeoutsDialog.h"
#include "resources/Templates.h"
#include "view/FloorCallButton.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;

// Shortcuts work in the active window, so tests call this before sending keys. A failed ASSERT
// here leaves this helper alone: the failure is recorded and the calling test goes on.
void Activate(QWidget* w) {
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Reads the name as an assistive tool would get it. A widget without an accessible interface gives
// a marker text, so the comparison fails with a readable message instead of using a null pointer.
QString AccessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

class DesktopHabits : public MainWindowTest {
 protected:
  LogDialog* Log() const { return window->logWindow(); }
};

TEST_F(DesktopHabits, CtrlQExitsF1OpensAboutAndEscapeStillCancels) {
  EXPECT_EQ(window->action(ID_EXIT)->text(), "&Exit");
  EXPECT_EQ(window->action(ID_ABOUT)->text(), "About");

  bool aboutShown = false;
  // Set up before the key press, because the modal dialog runs its own event loop until accept()
  // ends it.
  WhenModal<AboutDialog>([&](AboutDialog* d) {
    aboutShown = true;
    d->accept();
  });
  Activate(window.get());
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return aboutShown; }, 2000));
  EXPECT_TRUE(window->isVisible());

  Activate(window.get());
  QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window->isVisible());
  // The result tells the two ways out apart: Ctrl+Q ends with Accepted, Escape further down with
  // Rejected. The window being hidden would not show which one ran.
  EXPECT_EQ(window->result(), QDialog::Accepted);

  // Ctrl+Q has hidden the window, and Escape needs it shown and active again.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Activate(window.get());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_F(DesktopHabits, CtrlSInTheLogWindowSavesAndNothingWhileSaveIsGreyed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Do(session::Command::Step(5));
  Click(window->control(IDC_VIEW_LOG));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Log()));
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    // Just the folder is set, so the file found below as log.txt has the name the dialog itself
    // proposed.
    d->setDirectory(dir.path());
    // QFileDialog makes accept() protected; through the QDialog base it is public and still runs
    // the override.
    static_cast<QDialog*>(d)->accept();
  });
  Activate(Log());
  QTest::keyClick(Log(), Qt::Key_S, Qt::ControlModifier);
  QFile saved(dir.filePath("log.txt"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // Compared byte for byte, so a change of encoding or line ends on saving would fail.
  EXPECT_EQ(saved.readAll().toStdString(), std::string(sim.protocol().Bytes()));

  Child(Log(), IDC_LOG_SAVE)->setEnabled(false);
  Activate(Log());
  QTest::keyClick(Log(), Qt::Key_S, Qt::ControlModifier);
  // Nothing can be waited for when no dialog is expected, so the event loop gets 100 ms in which a
  // wrong one could open.
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no file dialog while Save is greyed";
}

TEST_F(DesktopHabits, TheSaveDialogOpensInTheFolderOfTheLastSaveWhileItExists) {
  // Held by a pointer so that the folder can be removed halfway through: QTemporaryDir deletes it
  // when destroyed.
  auto dir = std::make_unique<QTemporaryDir>();
  ASSERT_TRUE(dir->isValid());
  // This save goes past the dialog and must still be remembered as the last folder.
  ASSERT_TRUE(Log()->SaveTo(QDir(dir->path()).filePath("first.txt")));
  EXPECT_EQ(LastSaveFolder(), dir->path());
  QString opened;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    opened = d->directory().absolutePath();
    static_cast<QDialog*>(d)->reject();
  });
  Log()->OnSave();
  EXPECT_EQ(opened, dir->path());

  dir.reset();  // the folder is gone: the dialog opens where it would by itself
  EXPECT_EQ(LastSaveFolder(), QString());
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    opened = d->directory().absolutePath();
    static_cast<QDialog*>(d)->reject();
  });
  Log()->OnSave();
  // If the second dialog had not opened, `opened` would still name the removed folder and this
  // would fail as well.
  EXPECT_TRUE(QDir(opened).exists()) << opened.toStdString();
}

TEST_F(DesktopHabits, SettingsLiveInTheTemporaryFoldersOfTheTests) {
  const QString file = QSettings().fileName();
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // QSettings puts its file in a folder named after the organization, below the configuration
  // folder.
  EXPECT_TRUE(file.startsWith(config + "/Vantrel/")) << file.toStdString();
  EXPECT_EQ(config, QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
  // The settings of the person running the tests must stay untouched, and other tests here clear
  // QSettings outright.
  EXPECT_FALSE(config.startsWith(QDir::homePath() + "/.config")) << config.toStdString();
}

// Two runs of the program, as far as the windows' places go.
TEST(WindowPlaces, TheMainWindowAndTheLogWindowComeBackWhereTheyWere) {
  // The first run has to start with no places kept.
  QSettings().clear();
  SessionModel model{1};
  QRect logGeometry;
  {
    MainDialog first(model);
    // In each run WindowPlaces is made before the windows are shown, and Save() is called by hand
    // at the end of the first two.
    WindowPlaces places(first, *first.logWindow());
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    first.move(137, 91);
    first.logWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.logWindow()));
    first.logWindow()->move(420, 233);
    // Moves reach the window system as events; a short wait lets them settle before the geometry
    // is read.
    QTest::qWait(20);
    logGeometry = first.logWindow()->geometry();
    first.logWindow()->hide();
    first.hide();
    // Both windows are hidden by now, so Save() has to keep their places without their being on
    // screen.
    places.Save();
  }
  {
    // Shown again; the Log window stays hidden in this run, and its place is kept.
    MainDialog second(model);
    WindowPlaces places(second, *second.logWindow());
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    EXPECT_EQ(second.pos(), QPoint(137, 91));
    second.hide();
    places.Save();
  }
  {
    MainDialog third(model);
    WindowPlaces places(third, *third.logWindow());
    third.show();
    third.logWindow()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third.logWindow()));
    EXPECT_EQ(third.pos(), QPoint(137, 91));
    // The second run saved without ever showing the Log window, so this also proves that such a
    // save does not overwrite its place.
    EXPECT_EQ(third.logWindow()->geometry(), logGeometry);
  }
}

// Every edit box of every dialog is named by its label, which is its buddy.
TEST_F(DesktopHabits, EveryEditBoxIsNamedByItsLabel) {
  struct Case {
    int id;
    const char* name;
  };
  const Case mainBoxes[] = {{IDC_PAUSE, "Pause between passes in seconds"},
                            {IDC_STEPS, "Number of steps per pass"},
                            {IDC_STEPS_SPIN, "Number of steps per pass"},
                            {IDC_TIME, "Time:"},
                            {IDC_MEN_ON_FLOORS, "Men on the floors:"},
                            {IDC_MEN_WAITING, "Men waiting:"},
                            {IDC_MEN_IN_LIFT, "Men in lift:"}};
  for (const Case& c : mainBoxes) {
    QWidget* box = window->control(c.id);
    EXPECT_EQ(AccessibleName(box), c.name) << c.id;
    if (c.id == IDC_STEPS_SPIN) continue;  // its label's buddy is the box beside it
    bool isBuddy = false;
    // One label with the box as its buddy is enough, so the results are gathered with |= over all
    // labels of the window.
    for (QLabel* l : window->findChildren<QLabel*>()) isBuddy |= l->buddy() == box;
    EXPECT_TRUE(isBuddy) << c.id;
  }

  // The dialog is never shown: the names must be there as soon as it is constructed.
  HumanPropertiesDialog human(window.get());
  const Case humanBoxes[] = {{IDC_NAME, "Name"},
                             {IDC_CURRENT_FLOOR, "Current floor"},
                             {IDC_TARGET_FLOOR, "Target floor"},
                             {IDC_WAIT_FOR, "Wait for"},
                             {IDC_ENTER_AT, "Enter model at"}};
  for (const Case& c : humanBoxes) EXPECT_EQ(AccessibleName(Child(&human, c.id)), c.name) << c.id;

  Timeouts t;
  TimeoutsDialog timeouts(t, window.get());
  const Case timeoutBoxes[] = {{IDC_T_INACTIVE, "TInactive"},
                               {IDC_T_DOORS_TIMEOUT, "TDoorsTimeout"},
                               {IDC_T_DOORS, "TDoors"},
                               {IDC_T_WAIT_TIMEOUT, "TWaitTimeout"},
                               {IDC_T_AFTER_REST, "TAfterRest"},
                               {IDC_T_STARTING, "TStarting"},
                               {IDC_T_UP, "TUp"},
                               {IDC_T_UP_BRAKING, "TUpBraking"},
                               {IDC_T_DOWN, "TDown"},
                               {IDC_T_DOWN_BRAKING, "TDownBraking"},
                               {IDC_T_HUMAN, "THuman"}};
  // Just the ending is fixed: for TUp the name must end with "(TUp)", whatever words come before.
  // The brackets keep TUp from being taken for TUpBraking.
  for (const Case& c : timeoutBoxes)
    EXPECT_TRUE(AccessibleName(Child(&timeouts, c.id)).endsWith(QStringLiteral("(%1)").arg(c.name)))
        << c.name << ": " << AccessibleName(Child(&timeouts, c.id)).toStdString();
}

TEST_F(DesktopHabits, FloorButtonsCabinBoxesCountersAndThePictureAreNamedAndExplained) {
  const QList<FloorCallButton*> buttons = window->shaftView()->findChildren<FloorCallButton*>();
  ASSERT_EQ(buttons.size(), 8);
  QSet<QString> names;
  for (FloorCallButton* b : buttons) {
    const QString floor = QString::fromLatin1(ShaftView::kFloorNames[b->floor()]);
    const QString name = AccessibleName(b);
    EXPECT_TRUE(name.contains(floor) && name.contains(b->isUp() ? "up" : "down"))
        << name.toStdString();
    EXPECT_TRUE(b->toolTip().contains(floor)) << b->toolTip().toStdString();
    names.insert(name);
  }
  // The set drops duplicates, so eight entries mean that no two buttons share a name.
  EXPECT_EQ(names.size(), 8);
  EXPECT_EQ(AccessibleName(window->shaftView()), "Lift shaft");
  for (int k = 0; k < 5; ++k) {
    // The ids of the cabin boxes follow one another in floor order: k = 3 gives IDC_CABIN_CALL_0 +
    // 3, whose texts must contain kFloorNames[3].
    QWidget* box = window->control(IDC_CABIN_CALL_0 + k);
    EXPECT_TRUE(box->toolTip().contains(ShaftView::kFloorNames[k])) << k;
    EXPECT_TRUE(AccessibleName(box).contains(ShaftView::kFloorNames[k])) << k;
  }
  for (int id : {IDC_TIME, IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT})
    EXPECT_FALSE(window->control(id)->toolTip().isEmpty()) << id;
}

TEST_F(DesktopHabits, TabReachesTheFloorButtonsAndSpacePressesThem) {
  FloorCallButton* upFromGround = nullptr;
  for (FloorCallButton* b : window->shaftView()->findChildren<FloorCallButton*>())
    if (b->isUp() && b->floor() == 1) upFromGround = b;
  ASSERT_NE(upFromGround, nullptr);
  // TabFocus lets the keyboard reach the button, while a mouse click on it leaves the focus where
  // it was.
  EXPECT_EQ(upFromGround->focusPolicy(), Qt::TabFocus);

  // Tab from the first control reaches the button.
  Activate(window.get());
  window->control(IDC_AUTO)->setFocus(Qt::TabFocusReason);
  bool reached = false;
  // The limit of 40 presses ends the loop if the button is not in the tab order, where Tab would
  // otherwise go round without end.
  for (int i = 0; i < 40 && !reached; ++i) {
    // The focus moves with every press, so the widget that has it is asked for anew each time.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    reached = QApplication::focusWidget() == upFromGround;
  }
  ASSERT_TRUE(reached);
  // No call may be stored beforehand, or the 1 below could not be put down to Space.
  EXPECT_EQ(sim.shaft().callStore[UpCall(1)], 0);
  QTest::keyClick(upFromGround, Qt::Key_Space);
  EXPECT_EQ(sim.shaft().callStore[UpCall(1)], 1) << "Space placed the up call of floor 1";
  // The call is checked on both sides: stored in the model, and shown by the button as lit.
  EXPECT_TRUE(upFromGround->lit());
}

}  // namespace
}  // namespace vantrel
