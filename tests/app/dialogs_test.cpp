// The modal dialogs: timeouts tuning, adding a passenger, a passenger's properties, the About
// box, and the real message box.
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "AppTestSupport.h"
#include "app/AboutDialog.h"
#include "app/DataExchange.h"
#include "app/HumanPropertiesDialog.h"
#include "app/TimeoutsDialog.h"
#include "model/UserMessages.h"
#include "protocol/Cp1251.h"
#include "resources/Templates.h"
#include "view/ShaftGeometry.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;

// The message constants are string views, while the recorded messages hold QString text, so an
// expected text passes through here before it is compared.
QString Utf8(std::string_view s) { return ToQString(s); }

// ---- Timeouts tuning ----

using TimeoutsTest = MainWindowTest;

// The callback is handed to WhenModal before the action is triggered, because trigger() does not
// return until the modal dialog has closed. The checks on `sim` therefore come after the trigger
// and see what OK stored.
TEST_F(TimeoutsTest, FirstOpeningShowsTheDefaultsAndOkTakesTunedValues) {
  bool opened = false;
  WhenModal<TimeoutsDialog>([&](TimeoutsDialog* d) {
    // The flag is asserted after the trigger. Without it, a dialog that did not open would leave
    // the checks in this callback unrun and the test could still pass.
    opened = true;
    const Timeouts defaults;
    for (std::size_t i = 0; i < Timeouts::kCount; ++i)
      EXPECT_EQ(d->box(TimeoutControlId(i))->text(), QString::number(defaults.At(i))) << i;
    // 3 and 10000 are the two ends of the range named in the refusal message, so this also shows
    // that both ends are accepted.
    d->box(IDC_T_INACTIVE)->setText("3");
    d->box(IDC_T_HUMAN)->setText("10000");
    Click(Child(d, IDOK));
  });
  window->action(ID_TIMEOUTS_WINDOW)->trigger();
  ASSERT_TRUE(opened);
  EXPECT_EQ(sim.timeouts().TInactive, 3);
  EXPECT_EQ(sim.timeouts().THuman, 10000);
  // A box that was not edited must come back from OK with the value it was filled with.
  EXPECT_EQ(sim.timeouts().TDoors, Timeouts().TDoors);
  EXPECT_TRUE(messages.shown.empty());
}

// One dialog stays open through all the cases, since each OK is refused. Escape then ends it while
// the boxes still hold wrong text, and the final comparison shows that none of it reached the
// simulation.
TEST_F(TimeoutsTest, OutOfRangeOrEmptyBoxesAreRefusedInOrderAndEscapeKeepsTheOldValues) {
  const Timeouts before = sim.timeouts();
  WhenModal<TimeoutsDialog>([&](TimeoutsDialog* d) {
    // `box` is the control expected to hold the focus after the refusal, and `text` is what is
    // typed into IDC_T_UP.
    struct Case {
      int box;
      const char* text;
      QString message;
    } cases[] = {
        {IDC_T_UP, "2", "Please enter an integer between 3 and 10000."},
        {IDC_T_UP, "10001", "Please enter an integer between 3 and 10000."},
        {IDC_T_UP, "", exchange::kNotInteger},
        {IDC_T_UP, "99999999999999999999", exchange::kNotInteger},
    };
    for (const Case& c : cases) {
      // Clearing the record first makes the count of 1 below belong to this click alone.
      messages.shown.clear();
      // 2 and 10001 lie just outside the range and get the range message. The twenty nines do not
      // fit even in 64 bits, so that text is refused as no integer at all, just like the empty
      // one.
      d->box(IDC_T_UP)->setText(c.text);
      // A later box that is also wrong is not reported: the first offending one is.
      d->box(IDC_T_HUMAN)->setText("1");
      Click(Child(d, IDOK));
      ASSERT_EQ(messages.shown.size(), 1u) << c.text;
      EXPECT_EQ(messages.shown[0].text, c.message);
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(d->box(c.box)->hasFocus());
    }
    QTest::keyClick(d, Qt::Key_Escape);
  });
  window->OnTimeoutsWindow();
  EXPECT_EQ(sim.timeouts(), before);
}

// The timeout is set to 77 while the model is still at its first step. One step then locks the
// dialog, and the reset unlocks it without putting the default back.
TEST_F(TimeoutsTest, RefusedAfterAStepAndOpenAgainAfterResetWithTheTunedValues) {
  ASSERT_TRUE(Do(session::Command::Timeout(*Timeouts::IndexOf("TUp"), 77)).ok());
  ClickControl(IDC_STEP);
  window->OnTimeoutsWindow();  // no dialog may open: a WhenModal here would fail the test
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_EQ(messages.shown[0].text, Utf8(usermsg::kTimeoutsFirstStepOnly.text));
  ClickControl(ID_RESET);
  QString shown;
  WhenModal<TimeoutsDialog>([&](TimeoutsDialog* d) {
    shown = d->box(IDC_T_UP)->text();
    d->reject();
  });
  window->OnTimeoutsWindow();
  EXPECT_EQ(shown, "77");
  // Still the one message from the refusal: the second opening added none.
  EXPECT_EQ(messages.shown.size(), 1u);
}

// ---- Adding a passenger ----

using AddHumanTest = MainWindowTest;

// A null member leaves the offered value in its box, while an empty string is typed as an empty
// text. Cases can thus name just the boxes they change and still test an empty name.
struct Entry {
  const char* floor = nullptr;
  const char* target = nullptr;
  const char* waitFor = nullptr;
  const char* enterAt = nullptr;
  const char* name = nullptr;
};

// Opens "Add human", checks the offered values, fills in `e` and presses OK (or Cancel).
void AddHuman(MainDialog& w, const Entry& e, bool ok, QString* offeredName = nullptr) {
  // The capture is by value, so the callback owns a copy of the entry and of the `offeredName`
  // pointer. The pointed-to string must still be alive when the callback runs, which happens
  // inside OnAddHuman() below.
  WhenModal<HumanPropertiesDialog>([=](HumanPropertiesDialog* d) {
    // The offered name is read before `e.name` can overwrite it.
    if (offeredName) *offeredName = d->box(IDC_NAME)->text();
    if (e.floor) d->box(IDC_CURRENT_FLOOR)->setText(e.floor);
    if (e.target) d->box(IDC_TARGET_FLOOR)->setText(e.target);
    if (e.waitFor) d->box(IDC_WAIT_FOR)->setText(e.waitFor);
    if (e.enterAt) d->box(IDC_ENTER_AT)->setText(e.enterAt);
    if (e.name) d->box(IDC_NAME)->setText(QString::fromUtf8(e.name));
    Click(Child(d, ok ? IDOK : IDCANCEL));
  });
  w.OnAddHuman();
}

// The offered values are 2, 4, 600 and 1. The model is at step 1, so entering at 1 means at once,
// and he is looked for in the queue of floor 2 without a step being run.
TEST_F(AddHumanTest, OkWithTheOfferedValuesEntersHimAtOnce) {
  QString offered;
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    offered = d->box(IDC_NAME)->text();
    EXPECT_EQ(d->box(IDC_CURRENT_FLOOR)->text(), "2");
    EXPECT_EQ(d->box(IDC_TARGET_FLOOR)->text(), "4");
    EXPECT_EQ(d->box(IDC_WAIT_FOR)->text(), "600");
    EXPECT_EQ(d->box(IDC_ENTER_AT)->text(), "1");
    EXPECT_EQ(d->windowTitle(), "Human properties");
    Click(Child(d, IDOK));
  });
  ClickControl(IDC_ADD_HUMAN);
  EXPECT_EQ(offered, "Human#1");
  ASSERT_EQ(sim.floorQueue(2).Count(), 1u);
  const Human& h = **sim.floorQueue(2).begin();
  EXPECT_EQ(h.name, "Human#1");
  EXPECT_EQ(h.targetFloor, 4);
  EXPECT_EQ(h.waitFor, 600u);
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "1");
  EXPECT_NE(Protocol().find("Human#1"), std::string::npos);
  EXPECT_TRUE(messages.shown.empty());
  // The empty entry keeps every offered value, so this second opening shows just that the number
  // in the name has moved on.
  AddHuman(*window, {}, true, &offered);
  EXPECT_EQ(offered, "Human#2");
}

// Two rounds are run because the selection has to be there at each opening, not just the first;
// the expected names are Human#1 and Human#2.
TEST_F(AddHumanTest, TheOfferedNameIsSelectedSoTypingReplacesIt) {
  for (int i = 0; i < 2; ++i) {
    WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
      QLineEdit* name = d->box(IDC_NAME);
      EXPECT_TRUE(name->hasFocus()) << i;
      EXPECT_EQ(name->selectedText(), QStringLiteral("Human#%1").arg(i + 1));
      // The keys go to whichever widget has the focus, not straight to the name box, as a user's
      // typing would. If the selection were lost, the result would be "Human#1Ann" instead of
      // "Ann".
      QTest::keyClicks(QApplication::focusWidget(), "Ann");
      EXPECT_EQ(name->text(), "Ann");
      Click(Child(d, IDOK));
    });
    ClickControl(IDC_ADD_HUMAN);
  }
  ASSERT_EQ(sim.floorQueue(2).Count(), 2u);
  for (const auto& h : sim.floorQueue(2)) EXPECT_EQ(h->name, "Ann");
}

// The first dialog is left by Cancel and the second by Escape. The second one offers Human#2, so a
// number is spent when the dialog opens, not when a passenger is added.
TEST_F(AddHumanTest, CancelUsesUpTheNumberAndAddsNobody) {
  const std::string before = Protocol();
  AddHuman(*window, {}, false);
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "0");
  EXPECT_EQ(Protocol(), before);
  QString offered;
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    offered = d->box(IDC_NAME)->text();
    QTest::keyClick(d, Qt::Key_Escape);
  });
  window->action(ID_ADD_HUMAN_WINDOW)->trigger();
  EXPECT_EQ(offered, "Human#2");
}

// Here the boxes hold valid numbers, and the refusal comes after the dialog has closed. The fourth
// case breaks three rules at once (no patience, target equal to floor, entry at step 0) and
// expects the hurry message, which fixes the order of the checks.
TEST_F(AddHumanTest, ChecksAfterOkShowTheirMessagesAndDiscardHim) {
  ClickControl(IDC_STEP);  // step 2: entering at step 1 is too late
  struct Case {
    Entry entry;
    MessageIcon icon;
    std::string_view text;
  } cases[] = {
      {{.waitFor = "0"}, MessageIcon::kWarning, usermsg::kInHurry.text},
      {{.floor = "3", .target = "3"}, MessageIcon::kWarning, usermsg::kAlreadySatisfied.text},
      {{.enterAt = "1"}, MessageIcon::kError, usermsg::kTooLate.text},
      {{.floor = "4", .target = "4", .waitFor = "0", .enterAt = "0"},
       MessageIcon::kWarning,
       usermsg::kInHurry.text},
  };
  for (const Case& c : cases) {
    messages.shown.clear();
    // The protocol is taken anew for each case, so the comparison shows that a refused passenger
    // leaves no line in it.
    const std::string before = Protocol();
    AddHuman(*window, c.entry, true);
    ASSERT_EQ(messages.shown.size(), 1u) << c.text;
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    EXPECT_EQ(messages.shown[0].text, Utf8(c.text));
    EXPECT_EQ(Protocol(), before);
    EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "0");
    // He must not be parked among the waiting either, which is where a valid passenger with a
    // later entry step goes.
    EXPECT_EQ(Text(IDC_MEN_WAITING), "0");
  }
}

// The model is at step 1 and he is to enter at 2, so he counts as waiting at first. The single
// step brings the time to 2 and moves him to the floor: the waiting count goes from 1 to 0 and the
// floor count from 0 to 1.
TEST_F(AddHumanTest, LaterStepParksHimUntilHisStep) {
  AddHuman(*window, {.enterAt = "2"}, true);
  EXPECT_EQ(Text(IDC_MEN_WAITING), "1");
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "0");
  ClickControl(IDC_STEP);
  EXPECT_EQ(Text(IDC_MEN_WAITING), "0");
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "1");
}

// The general range 0 to 255 is checked before the building's 0 to 4: 300 gets the first message
// and 5 the second. A minus sign gives the unsigned message in the entry box but the range message
// in a floor box.
TEST_F(AddHumanTest, InvalidBoxesKeepTheDialogOpenWithTheirMessage) {
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    struct Case {
      int box;
      const char* text;
      QString message;
    } cases[] = {
        {IDC_CURRENT_FLOOR, "5", exchange::NotInRange(0, 4)},
        {IDC_CURRENT_FLOOR, "300", exchange::NotInRange(0, 255)},
        {IDC_CURRENT_FLOOR, "x", exchange::kNotInteger},
        {IDC_ENTER_AT, "-1", exchange::kNotUnsigned},
        {IDC_TARGET_FLOOR, "-1", exchange::NotInRange(0, 255)},
        {IDC_WAIT_FOR, "", exchange::kNotUnsigned},
    };
    for (const Case& c : cases) {
      messages.shown.clear();
      // The old text is put back at the end of each round, so just one box is wrong at a time and
      // the last OK goes through.
      const QString old = d->box(c.box)->text();
      d->box(c.box)->setText(c.text);
      Click(Child(d, IDOK));
      ASSERT_EQ(messages.shown.size(), 1u) << c.text;
      EXPECT_EQ(messages.shown[0].text, c.message) << c.text;
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(d->box(c.box)->hasFocus());
      d->box(c.box)->setText(old);
    }
    EXPECT_EQ(d->box(IDC_NAME)->maxLength(), 20);
    Click(Child(d, IDOK));
  });
  window->OnAddHuman();
  // A count of 1 also shows that none of the refused clicks had added anyone.
  EXPECT_EQ(sim.floorQueue(2).Count(), 1u) << "once corrected, OK enters him";
}

TEST_F(AddHumanTest, NameKeepsCodePage1251AndUnknownCharactersBecomeQuestionMarks) {
  struct Case {
    const char* typed;
    std::string stored;
  } cases[] = {
      {"Вася", std::string("\xC2\xE0\xF1\xFF")},
      {"Zoë中", "Zo??"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // New arrivals join at the end of the queue, so the size before adding is the index of the new
    // passenger.
    const std::size_t count = sim.floorQueue(2).Count();
    AddHuman(*window, {.name = c.typed}, true);
    ASSERT_EQ(sim.floorQueue(2).Count(), count + 1) << c.typed;
    EXPECT_EQ((*sim.floorQueue(2).At(count))->name, c.stored) << c.typed;
  }
}

// ---- A passenger's properties ----

using PropertiesTest = MainWindowTest;

// He starts with a patience of 50 and four steps are run, so the view must offer 46. The edits
// typed into it are confirmed with OK and must still not reach him.
TEST_F(PropertiesTest, ShowsHisValuesNowAndChangesNothing) {
  AddHuman(*window, {.floor = "0", .target = "3", .waitFor = "50"}, true);
  ASSERT_EQ(sim.floorQueue(0).Count(), 1u);
  const Human& h = **sim.floorQueue(0).begin();
  for (int i = 0; i < 4; ++i) ClickControl(IDC_STEP);
  // `h` refers to the live passenger, so a copy is needed to tell later whether the dialog changed
  // him.
  const Human before = h;
  ASSERT_TRUE(window->shaftView()->HasPropertiesViewer());
  QString patience;
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    patience = d->box(IDC_WAIT_FOR)->text();
    EXPECT_EQ(d->box(IDC_NAME)->text(), "Human#1");
    EXPECT_EQ(d->box(IDC_CURRENT_FLOOR)->text(), "0");
    d->box(IDC_WAIT_FOR)->setText("1");
    d->box(IDC_NAME)->setText("Other");
    Click(Child(d, IDOK));
  });
  // The signal opens the dialog and returns after the callback has closed it, so `patience` is
  // filled in by the next line.
  emit window->shaftView()->propertiesRequested(h);
  EXPECT_EQ(patience, "46") << "the patience left now";
  EXPECT_EQ(h.name, before.name);
  EXPECT_EQ(h.waitFor, before.waitFor);
  EXPECT_EQ(h.currentFloor, before.currentFloor);
}

// `h` refers to an object that the two steps delete while the dialog is open. It is not read after
// the signal is emitted, and the dialog has to manage with the values it took on opening.
TEST_F(PropertiesTest, PassengerMayWalkAwayWhileTheViewIsOpen) {
  AddHuman(*window, {.floor = "0", .target = "3", .waitFor = "2"}, true);
  ASSERT_EQ(sim.floorQueue(0).Count(), 1u);
  const Human& h = **sim.floorQueue(0).begin();
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    // Auto would run steps now; two steps use up his patience and delete him.
    Do(session::Command::Step(2));
    EXPECT_EQ(sim.floorQueue(0).Count(), 0u);
    // The box still shows the 2 from the moment of opening, although he is already gone.
    EXPECT_EQ(d->box(IDC_WAIT_FOR)->text(), "2");
    Click(Child(d, IDOK));
  });
  emit window->shaftView()->propertiesRequested(h);
  EXPECT_EQ(Text(IDC_MEN_ON_FLOORS), "0");
}

// ---- About box ----

using AboutTest = MainWindowTest;

TEST_F(PropertiesTest, UnderAutoHeBoardsOrWalksAwayWhileHisViewIsOpenAndIsNeverTouchedAfter) {
  // One passenger at the base floor boards at once; one far away gives up after 3 steps.
  AddHuman(*window, {.floor = "2", .target = "4", .waitFor = "600"}, true);
  AddHuman(*window, {.floor = "0", .target = "1", .waitFor = "3"}, true);
  const Human& walker = **sim.floorQueue(0).begin();
  // A pause of 0.01 lets Auto run enough steps to empty both queues well within the five seconds
  // allowed below.
  Type(IDC_PAUSE, "0.01");
  Click(window->control(IDC_AUTO));
  ASSERT_TRUE(model.autoTimerActive());
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    // The text is taken before any waiting, so the later comparison shows that running steps do
    // not alter the open view.
    const QString shownWait = d->box(IDC_WAIT_FOR)->text();
    // The Auto timer keeps running steps while the view is open: one boards, the other
    // walks away and is deleted; the view keeps its copy and touches neither.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sim.floorQueue(2).Empty() && sim.floorQueue(0).Empty(); }, 5000));
    EXPECT_EQ(d->box(IDC_WAIT_FOR)->text(), shownWait);
    Click(Child(d, IDOK));
  });
  emit window->shaftView()->propertiesRequested(walker);
  // Auto is switched off before the statistics are read, so no further step runs during the
  // checks.
  Click(window->control(IDC_AUTO));
  EXPECT_EQ(sim.stats().walkedAway, 1u);
  // Two passengers were added, but the waiting times hold a single sample.
  EXPECT_EQ(sim.stats().waitTime.Count(), 1u);
}

// Each way of closing gets its own opening from the menu. The last part opens the box from the
// context menu while Auto is on.
TEST_F(AboutTest, OpensFromTheMenuAndTheWindowMenuAndClosesEveryWay) {
  enum Close { kOk, kEnter, kEscape };
  for (Close how : {kOk, kEnter, kEscape}) {
    QStringList labels;
    WhenModal<AboutDialog>([&](AboutDialog* d) {
      for (QLabel* l : d->findChildren<QLabel*>())
        if (!l->text().isEmpty()) labels << l->text();
      EXPECT_EQ(d->windowTitle(), "About Vantrel");
      if (how == kOk)
        Click(Child(d, IDOK));
      else
        QTest::keyClick(d, how == kEnter ? Qt::Key_Return : Qt::Key_Escape);
    });
    window->action(ID_ABOUT)->trigger();
    EXPECT_TRUE(labels.contains("Vantrel Version 1.1")) << how;
  }
  // The window's context menu has "&About" too, and keeps it while Auto runs.
  ClickControl(IDC_AUTO);
  bool opened = false;
  WhenModal<QMenu>([&](QMenu* menu) {
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "&About");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // This is set up inside the menu's callback because the About box opens during the trigger
    // below, while the menu is still up.
    WhenModal<AboutDialog>([&](AboutDialog* d) {
      opened = true;
      d->accept();
    });
    menu->actions()[0]->trigger();
    // The menu is closed by hand, so that the sendEvent() call that opened it can return.
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(500, 420),
                          window->mapToGlobal(QPoint(500, 420)));
  QApplication::sendEvent(window.get(), &event);
  ClickControl(IDC_AUTO);
  EXPECT_TRUE(opened);
}

// ---- The real message box ----

TEST_F(MainWindowTest, MessageBoxHasTheProgramsCaptionAndIcon) {
  // With an empty hook the real QMessageBox opens, so the test reads the box itself instead of
  // `messages`.
  SetMessageBoxHook({});
  // After a step the timeouts dialog refuses to open, which is a simple way to make the program
  // show an error.
  ClickControl(IDC_STEP);
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    // The values are copied out here because the box is closed before the checks run.
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  window->OnTimeoutsWindow();
  EXPECT_EQ(title, "Vantrel");
  EXPECT_EQ(text, Utf8(usermsg::kTimeoutsFirstStepOnly.text));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A right click on a figure, sent through the window as the platform sends it (the press also
// makes a context-menu request), opens his properties view and not the window's menu.
TEST_F(PropertiesTest, RightClickThroughTheWindowOpensTheViewNotTheMenu) {
  AddHuman(*window, {.floor = "0", .target = "3", .waitFor = "80"}, true);
  ShaftView* view = window->shaftView();
  // The figure's rectangle depends on the view's size, so the geometry is built from the size it
  // has now.
  const QRect figure = ShaftGeometry(view->size()).Figure(0, 0);
  ASSERT_NE(view->FigureAt(figure.center()), nullptr);
  // The press is sent to the top-level window, so the point has to be in the window's coordinates.
  const QPoint at = view->mapTo(window.get(), figure.center());
  bool viewOpened = false;
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    viewOpened = true;
    EXPECT_EQ(d->box(IDC_WAIT_FOR)->text(), "80");
    Click(Child(d, IDOK));
  });
  QTest::mousePress(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  QContextMenuEvent request(QContextMenuEvent::Mouse, view->mapFrom(window.get(), at),
                            window->mapToGlobal(at));
  QApplication::sendEvent(view, &request);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the window's menu must not open";
  QTest::mouseRelease(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
  EXPECT_TRUE(viewOpened);
  // Qt passes an ignored context-menu event on to the parent widget, and there it would open the
  // window's menu. Accepting it in the view stops that.
  EXPECT_TRUE(request.isAccepted());
  // A right click elsewhere on the picture, a call button included, opens no menu either.
  for (QPoint p :
       {QPoint(20, 20),
        view->findChild<QWidget*>(QStringLiteral("floorCall60001"))->geometry().center()}) {
    QContextMenuEvent other(QContextMenuEvent::Mouse, p, view->mapToGlobal(p));
    // The event goes to the child under the point if there is one, as with a real click, so the
    // call button itself must keep the menu from opening.
    QApplication::sendEvent(view->childAt(p) ? view->childAt(p) : view, &other);
    EXPECT_TRUE(other.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
}

// The focus is on Auto, yet Enter must run a step and not toggle it: the time goes from 1 to 2 and
// Auto stays unchecked.
TEST_F(MainWindowTest, StartsWithTheFocusOnTheFirstControlAndEnterStillSteps) {
  EXPECT_TRUE(window->control(IDC_AUTO)->hasFocus());
  QTest::keyClick(window.get(), Qt::Key_Return);
  EXPECT_EQ(sim.record().modelTime, 2u);
  EXPECT_FALSE(Checked(IDC_AUTO));
}

TEST_F(AboutTest, TheIconIsShownWhole) {
  WhenModal<AboutDialog>([&](AboutDialog* d) {
    for (QLabel* l : d->findChildren<QLabel*>()) {
      // Labels without a picture are skipped. For the others, a label smaller than its pixmap
      // would cut the icon off.
      if (l->pixmap().isNull()) continue;
      EXPECT_GE(l->width(), l->pixmap().width());
      EXPECT_GE(l->height(), l->pixmap().height());
    }
    d->accept();
  });
  window->action(ID_ABOUT)->trigger();
}

}  // namespace
}  // namespace vantrel
