// The main window's run control: start state, Step, Pass, Auto, the spin, the boxes' data
// exchange, the controls greyed while Auto runs, cabin calls, "Write log", "Reset".
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "AppTestSupport.h"
#include "app/DataExchange.h"
#include "app/LogDialog.h"
#include "app/UpDownControl.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using test::Click;
using test::MainWindowTest;
using namespace res;

// The checks read both sides of each value, the text or tick in the window and the field in the
// model behind it, so a start value set on one side alone fails here.
TEST_F(MainWindowTest, StartState) {
  EXPECT_EQ(window->windowTitle(), "Vantrel");
  EXPECT_EQ(Text(IDC_TIME), "1");
  for (int id : {IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT})
    EXPECT_EQ(Text(id), "0") << id;
  EXPECT_EQ(Text(IDC_STEPS), "1");
  EXPECT_EQ(Text(IDC_PAUSE), "0.1");
  for (int k = 0; k < 5; ++k) EXPECT_FALSE(Checked(IDC_CABIN_CALL_0 + k)) << k;
  EXPECT_TRUE(Checked(IDC_WRITE_LOG));
  EXPECT_FALSE(Checked(IDC_LIVE));
  EXPECT_FALSE(Checked(IDC_AUTO));
  EXPECT_FALSE(Checked(IDC_VIEW_LOG));
  // The log window has two switches, the check box above and this menu item, and both have to
  // agree that it starts hidden.
  EXPECT_FALSE(window->action(ID_LOG_WINDOW)->isChecked());
  EXPECT_FALSE(window->logWindow()->isVisible());
  EXPECT_FALSE(model.autoTimerActive());
  // The shaft view's creation started the model: the protocol opens with step 1's marker.
  EXPECT_FALSE(Protocol().empty());
  EXPECT_EQ(sim.record().modelTime, 1u);
  EXPECT_EQ(sim.record().nextHumanNumber, 1u);
  for (int id : {IDC_TIME, IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT})
    EXPECT_TRUE(Box(id)->isReadOnly());
}

// Time starts at 1, so one Step gives 2 and a pass of five steps gives 7. Zero steps per pass is
// valid input as well: such a pass runs, changes nothing and raises no message.
TEST_F(MainWindowTest, StepAndPassAdvanceTheCounters) {
  ClickControl(IDC_STEP);
  EXPECT_EQ(Text(IDC_TIME), "2");
  Type(IDC_STEPS, "5");
  EXPECT_EQ(window->stepsPerPass(), 5u);
  ClickControl(IDC_PASS);
  EXPECT_EQ(Text(IDC_TIME), "7");
  EXPECT_EQ(sim.record().modelTime, 7u);
  Type(IDC_STEPS, "0");
  EXPECT_EQ(window->stepsPerPass(), 0u);
  // Taken before the click on Pass, so the comparison at the end covers this empty pass and the
  // ones Auto runs.
  const std::string before = Protocol();
  ClickControl(IDC_PASS);
  // Auto ticks with an empty pass.
  int passes = 0;
  // An empty pass leaves time and protocol alone, so only the driver's signal shows that it ran.
  // The lambda refers to a local variable, which is why the connection is cut before the test body
  // ends.
  auto counting = QObject::connect(&model.runDriver(), &RunDriver::started, [&] { ++passes; });
  Type(IDC_PAUSE, "0.01");
  ClickControl(IDC_AUTO);
  // Two starts are needed: the second one shows that Auto carries on after a pass without steps.
  EXPECT_TRUE(QTest::qWaitFor([&] { return passes >= 2; }, 5000));
  ClickControl(IDC_AUTO);
  QObject::disconnect(counting);
  EXPECT_EQ(Text(IDC_TIME), "7");
  EXPECT_EQ(Protocol(), before);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, EnterRunsTheDefaultButtonStep) {
  for (int id : {IDC_STEPS, IDC_PAUSE}) {
    const std::uint32_t t = sim.record().modelTime;
    // A dialog sends Enter to its default button while a line edit has the focus. With the focus
    // on a push button, that button could take the key instead.
    Box(id)->setFocus();
    QTest::keyClick(Box(id), Qt::Key_Return);
    EXPECT_EQ(sim.record().modelTime, t + 1) << "Enter in box " << id;
  }
  EXPECT_EQ(Text(IDC_TIME), "3");
}

// With a pause of 0.01 s the period is 10 ms, and two steps per pass take the time from 1 to 3, 5,
// 7 and so on. The same lists of ids are checked during the run and after it, so a control that is
// greyed but not restored is caught.
TEST_F(MainWindowTest, AutoRunsPassesOnItsTimerAndGreysTheRunControls) {
  Type(IDC_PAUSE, "0.01");
  Type(IDC_STEPS, "2");
  ClickControl(IDC_AUTO);
  ASSERT_TRUE(Checked(IDC_AUTO));
  EXPECT_TRUE(model.autoTimerActive());
  EXPECT_EQ(model.autoPeriodMs(), 10);
  const int disabledControls[] = {IDC_PASS,      IDC_STEP,  ID_RESET,  IDC_VIEW_LOG,
                                  IDC_ADD_HUMAN, IDC_PAUSE, IDC_STEPS, IDC_STEPS_SPIN};
  // ID_RESET stands in both lists because it names a button and a menu item, and each has to be
  // greyed on its own.
  const int greyedItems[] = {
      ID_RESET, ID_EXIT, ID_LOG_WINDOW, ID_TIMEOUTS_WINDOW, ID_ADD_HUMAN_WINDOW, ID_ABOUT};
  // Auto itself has to stay enabled, since a second click on it is how the run is stopped. The
  // first and the last cabin call stand for the row of five.
  const int usableControls[] = {
      IDC_AUTO, IDC_LIVE,       IDC_WRITE_LOG, IDC_CABIN_CALL_0, IDC_CABIN_CALL_0 + 4,
      IDC_TIME, IDC_SHAFT_FRAME};
  for (int id : disabledControls) EXPECT_FALSE(window->control(id)->isEnabled()) << id;
  for (int id : greyedItems) EXPECT_FALSE(window->action(id)->isEnabled()) << id;
  for (int id : usableControls) EXPECT_TRUE(window->control(id)->isEnabled()) << id;
  EXPECT_TRUE(window->logWindow()->isEnabled());

  // Each tick runs one pass of two steps.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.record().modelTime >= 7; }, 5000));
  // From 1, passes of two steps reach odd times only, so an even time would mean that a pass was
  // cut short.
  EXPECT_EQ(sim.record().modelTime % 2, 1u) << "whole passes only";

  ClickControl(IDC_AUTO);
  EXPECT_FALSE(model.autoTimerActive());
  for (int id : disabledControls) EXPECT_TRUE(window->control(id)->isEnabled()) << id;
  for (int id : greyedItems) EXPECT_TRUE(window->action(id)->isEnabled()) << id;
  const std::uint32_t stopped = sim.record().modelTime;
  // 50 ms is five periods of the 10 ms timer, long enough for a timer that is still running to
  // move the time on.
  QTest::qWait(50);
  EXPECT_EQ(sim.record().modelTime, stopped);
  EXPECT_EQ(Text(IDC_TIME), QString::number(stopped));
}

// The pause is in seconds and the period in whole milliseconds, held between 10 and 2147483647. So
// 0.0005 s, which is half a millisecond, gives 10, and 1e12 s gives the upper limit. Zero and
// negative pauses count as numbers, so they raise no message.
TEST_F(MainWindowTest, AutoTimerPeriodFollowsThePause) {
  struct Case {
    const char* pause;
    int ms;
  } cases[] = {{"0.1", 100}, {"2.5", 2500},  {"0", 10},
               {"-3", 10},   {"0.0005", 10}, {"1e12", 2147483647}};
  for (const Case& c : cases) {
    Type(IDC_PAUSE, c.pause);
    ClickControl(IDC_AUTO);
    EXPECT_EQ(model.autoPeriodMs(), c.ms) << c.pause;
    // Auto greys the pause box while it runs, so it is switched off before the next case types
    // into that box.
    ClickControl(IDC_AUTO);
  }
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainWindowTest, SpinStaysWithinOneAndTheLargestUnsigned) {
  QWidget* spin = window->control(IDC_STEPS_SPIN);
  // One point lies near the top edge and the other near the bottom edge, so each click lands on
  // one of the two arrows.
  const QPoint up(spin->width() / 2, 2), down(spin->width() / 2, spin->height() - 3);
  // At either end the value stays put instead of wrapping round. A typed 0 lies below the spin's
  // range: down leaves it at 0 rather than raising it to 1, and up brings it to 1.
  struct Case {
    const char* start;
    bool upArrow;
    const char* result;
  } cases[] = {
      {"1", false, "1"},
      {"1", true, "2"},
      {"2", false, "1"},
      {"4294967295", true, "4294967295"},
      {"4294967295", false, "4294967294"},
      {"4294967294", true, "4294967295"},
      {"0", false, "0"},
      {"0", true, "1"},
  };
  for (const Case& c : cases) {
    Type(IDC_STEPS, c.start);
    QTest::mouseClick(spin, Qt::LeftButton, {}, c.upArrow ? up : down);
    EXPECT_EQ(Text(IDC_STEPS), c.result) << c.start << (c.upArrow ? " up" : " down");
    // The field is compared as well as the text, because a spin that changed only the box would
    // leave the next pass with the old count.
    EXPECT_EQ(QString::number(window->stepsPerPass()), c.result);
  }
  // Larger steps of an accelerated spin stop at the ends.
  Type(IDC_STEPS, "5");
  // A positive argument counts down and a negative one counts up. Plain 32-bit arithmetic would
  // wrap here: 5 - 100 would give 4294967201, and 4294967290 + 100 would give 94.
  window->OnStepsSpin(100);
  EXPECT_EQ(window->stepsPerPass(), 1u);
  Type(IDC_STEPS, "4294967290");
  window->OnStepsSpin(-100);
  EXPECT_EQ(window->stepsPerPass(), 4294967295u);
}

TEST_F(MainWindowTest, AHeldSpinArrowRepeatsUntilReleased) {
  auto* spin = window->control<UpDownControl>(IDC_STEPS_SPIN);
  const QPoint up(spin->width() / 2, 2);
  Type(IDC_STEPS, "10");
  // Only the press is sent, so the button counts as held while the wait below lets the repeat
  // timer fire.
  QTest::mousePress(spin, Qt::LeftButton, {}, up);
  EXPECT_EQ(Text(IDC_STEPS), "11") << "the press itself steps at once";
  // The first repeat comes after 400 ms, the next ones every 60 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Text(IDC_STEPS).toUInt() >= 13; }, 5000));
  QTest::mouseRelease(spin, Qt::LeftButton, {}, up);
  // Read after the release, because the wait ends at 13 or more and the exact value depends on
  // timing.
  const QString released = Text(IDC_STEPS);
  // 300 ms spans five repeat intervals of 60 ms.
  QTest::qWait(300);
  EXPECT_EQ(Text(IDC_STEPS), released) << "no repeat after the release";
}

// The message names the box that holds the bad text, by its label.
TEST_F(MainWindowTest, InvalidStepsOrPauseTextShowsTheMessageAndKeepsTheField) {
  const QString steps = QStringLiteral("Number of steps per pass: ");
  const QString pause = QStringLiteral("Pause between passes in seconds: ");
  struct Case {
    int box;
    const char* text;
    QString message;
  } cases[] = {
      {IDC_STEPS, "", steps + exchange::kNotUnsigned},
      {IDC_STEPS, "-1", steps + exchange::kNotUnsigned},
      {IDC_STEPS, "abc", steps + exchange::kNotUnsigned},
      {IDC_STEPS, "4294967296", steps + exchange::kNotUnsigned},
      {IDC_PAUSE, "", pause + exchange::kNotReal},
      {IDC_PAUSE, "fast", pause + exchange::kNotReal},
      {IDC_PAUSE, "inf", pause + exchange::kNotReal},
      {IDC_PAUSE, "1e999", pause + exchange::kNotReal},
  };
  for (const Case& c : cases) {
    messages.shown.clear();
    // The focus starts on another control, so finding it in the box afterwards proves that the
    // failed exchange moved it there.
    window->control(IDC_AUTO)->setFocus();
    QLineEdit* b = Box(c.box);
    b->setText(c.text);
    // QLineEdit::setText does not emit textEdited, so the signal that typing would send is emitted
    // by hand. It starts the exchange that reads the boxes.
    emit b->textEdited(c.text);
    ASSERT_EQ(messages.shown.size(), 1u) << c.text;
    EXPECT_EQ(messages.shown[0].text, c.message);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::kWarning);
    EXPECT_TRUE(b->hasFocus()) << "the focus moves to the offending box";
    // Both fields keep their start values whichever box is bad, so rejected text never reaches
    // them.
    EXPECT_EQ(window->stepsPerPass(), 1u);
    EXPECT_EQ(window->passPause(), 0.1);
    // Good text is put back because the exchange reads the steps first: bad text left there would
    // be reported in place of the pause cases.
    Type(c.box, c.box == IDC_STEPS ? "1" : "0.1");
  }
  // Fields before the offending box are read; those after it keep their values.
  Box(IDC_PAUSE)->setText("0.5");
  // Both boxes are filled before the signal is sent. The exchange stops at the steps, so the 0.5
  // waiting in the pause box is not read.
  Box(IDC_STEPS)->setText("x");
  emit Box(IDC_STEPS)->textEdited("x");
  EXPECT_EQ(window->passPause(), 0.1) << "the pause comes after the steps";
  // The 7 is not read until the signal from the pause box starts the exchange. It is then kept
  // although the pause fails, because a failed exchange does not undo the fields already read.
  Box(IDC_STEPS)->setText("7");
  Box(IDC_PAUSE)->setText("?");
  emit Box(IDC_PAUSE)->textEdited("?");
  EXPECT_EQ(window->stepsPerPass(), 7u) << "the steps come before the pause";
}

// A click on "Write log" reads the boxes first; a box with bad text blocks it, and the box shows
// what the model holds at once, never a value the model does not hold.
TEST_F(MainWindowTest, ABadBoxBlocksAWriteLogClickAndTheBoxShowsTheModel) {
  Type(IDC_PAUSE, "x");
  ASSERT_EQ(messages.shown.size(), 1u);
  // Typing the bad text raises a message of its own. It is cleared so that the next one can only
  // come from the click.
  messages.shown.clear();
  ClickControl(IDC_WRITE_LOG);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Pause between passes in seconds: " + exchange::kNotReal);
  EXPECT_TRUE(sim.record().writeLog) << "the bad box blocks the command";
  EXPECT_TRUE(Checked(IDC_WRITE_LOG)) << "the box shows what the model holds";
  const std::size_t before = Protocol().size();
  // The pause box still holds the bad text, yet Step runs. The protocol growing shows that logging
  // is really on, not just that the box is ticked.
  ClickControl(IDC_STEP);
  EXPECT_GT(Protocol().size(), before);
  EXPECT_TRUE(Checked(IDC_WRITE_LOG));
  // Once the box holds a number, the click is made.
  Type(IDC_PAUSE, "0.2");
  ClickControl(IDC_WRITE_LOG);
  EXPECT_FALSE(sim.record().writeLog);
  EXPECT_FALSE(Checked(IDC_WRITE_LOG));
  EXPECT_EQ(window->passPause(), 0.2);
}

// The size of the protocol tells whether a line was written: it grows on the first click and stays
// the same on the second, when the call is already lit.
TEST_F(MainWindowTest, CabinCallBoxLightsOnceAndWritesOneLine) {
  const std::size_t before = Protocol().size();
  ClickControl(IDC_CABIN_CALL_0 + 3);
  EXPECT_TRUE(Checked(IDC_CABIN_CALL_0 + 3));
  EXPECT_NE(sim.shaft().callStore[CabinCall(3)], 0);
  const std::size_t afterFirst = Protocol().size();
  EXPECT_GT(afterFirst, before);
  ClickControl(IDC_CABIN_CALL_0 + 3);
  EXPECT_TRUE(Checked(IDC_CABIN_CALL_0 + 3)) << "a lit box cannot be switched off";
  EXPECT_EQ(Protocol().size(), afterFirst);
  ClickControl(ID_RESET);
  EXPECT_FALSE(Checked(IDC_CABIN_CALL_0 + 3)) << "the reset clears the cabin calls and their boxes";
}

// The cabin-call boxes have the template's sunken client and static edges around the button,
// lit or not; the counters are read-only boxes in the dialog's colour.
TEST_F(MainWindowTest, CabinCallBoxesHaveSunkenEdgesAndCountersTheDialogColour) {
  // Lighting one box lets the loop compare an unlit box, 0, with a lit one, 2.
  ClickControl(IDC_CABIN_CALL_0 + 2);
  for (int k : {0, 2}) {
    auto* b = qobject_cast<ManualCheckButton*>(window->control(IDC_CABIN_CALL_0 + k));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->sunkenEdges());
    EXPECT_EQ(b->isChecked(), k == 2);
    const QImage img = b->grab().toImage();
    const QPalette& pal = b->palette();
    // The colours run from the outermost pixel ring inwards. Dark shades at the top and left with
    // light ones at the bottom and right make the box look sunken.
    const QColor topLeft[3] = {pal.color(QPalette::Dark), pal.color(QPalette::Shadow),
                               pal.color(QPalette::Dark)};
    const QColor bottomRight[3] = {pal.color(QPalette::Light), pal.color(QPalette::Midlight),
                                   pal.color(QPalette::Light)};
    // Each side is sampled at its middle, away from the corners where the dark and light edges
    // meet.
    const int w = img.width(), h = img.height(), mx = w / 2, my = h / 2;
    for (int ring = 0; ring < 3; ++ring) {
      EXPECT_EQ(img.pixel(mx, ring), topLeft[ring].rgb()) << k << " top " << ring;
      EXPECT_EQ(img.pixel(ring, my), topLeft[ring].rgb()) << k << " left " << ring;
      EXPECT_EQ(img.pixel(mx, h - 1 - ring), bottomRight[ring].rgb()) << k << " bottom " << ring;
      EXPECT_EQ(img.pixel(w - 1 - ring, my), bottomRight[ring].rgb()) << k << " right " << ring;
    }
  }
  const QColor dialog = window->palette().color(QPalette::Window);
  // If the dialog's colour were white, the counters could not be told apart from ordinary edit
  // boxes, so the checks below would prove nothing.
  ASSERT_NE(dialog.rgb(), QColor(Qt::white).rgb());
  for (int id : {IDC_TIME, IDC_MEN_ON_FLOORS, IDC_MEN_WAITING, IDC_MEN_IN_LIFT}) {
    QLineEdit* box = Box(id);
    EXPECT_TRUE(box->isReadOnly()) << id;
    const QImage img = box->grab().toImage();
    // Right of the short number: only the box's background.
    EXPECT_EQ(img.pixel(img.width() - 3, img.height() / 2), dialog.rgb()) << id;
  }
  EXPECT_EQ(Box(IDC_STEPS)->palette().color(QPalette::Base), QColor(Qt::white))
      << "the boxes the user types in stay white";
}

TEST_F(MainWindowTest, WriteLogOffFreezesTheProtocol) {
  ClickControl(IDC_WRITE_LOG);
  ASSERT_FALSE(Checked(IDC_WRITE_LOG));
  EXPECT_FALSE(sim.record().writeLog);
  // One click has to reach the record and all three of these objects, otherwise part of the model
  // would still report logging as on.
  EXPECT_FALSE(sim.A0().loggingEnabled());
  EXPECT_FALSE(sim.A0().A1().loggingEnabled());
  EXPECT_FALSE(sim.A0().A2().loggingEnabled());
  const std::string frozen = Protocol();
  // Fifty steps and a cabin call give the model many occasions to write, so an unchanged protocol
  // is a strong sign.
  Type(IDC_STEPS, "50");
  ClickControl(IDC_PASS);
  ClickControl(IDC_CABIN_CALL_0 + 1);
  EXPECT_TRUE(Checked(IDC_CABIN_CALL_0 + 1)) << "a press still lights its box";
  EXPECT_EQ(Protocol(), frozen);
  ClickControl(IDC_WRITE_LOG);
  ClickControl(IDC_STEP);
  EXPECT_GT(Protocol().size(), frozen.size());
}

TEST_F(MainWindowTest, ResetKeepsTheRunSettingsAndTimeouts) {
  Type(IDC_STEPS, "3");
  Type(IDC_PAUSE, "2.5");
  ClickControl(IDC_LIVE);
  ClickControl(IDC_WRITE_LOG);
  // The timeout is changed by a command and not through a box, so the test also covers a setting
  // that the main window does not show. IndexOf has to find the name, as its result is
  // dereferenced.
  ASSERT_TRUE(Do(session::Command::Timeout(*Timeouts::IndexOf("THuman"), 7)).ok());
  ClickControl(IDC_PASS);
  EXPECT_EQ(Text(IDC_TIME), "4");
  // This goes through the menu item, while the cabin call test resets with the button of the same
  // id.
  window->action(ID_RESET)->trigger();
  EXPECT_EQ(Text(IDC_TIME), "1");
  EXPECT_EQ(Text(IDC_STEPS), "3");
  EXPECT_EQ(Text(IDC_PAUSE), "2.5");
  EXPECT_TRUE(Checked(IDC_LIVE));
  EXPECT_TRUE(sim.record().live);
  EXPECT_FALSE(Checked(IDC_WRITE_LOG));
  EXPECT_EQ(sim.timeouts().THuman, 7);
  // The protocol held its opening text before logging was switched off, so an empty one also shows
  // that the reset discards the old text.
  EXPECT_TRUE(Protocol().empty()) << "with Write log off the reset writes nothing";
}

TEST_F(MainWindowTest, ExitEndsTheDialogWithOkAndEscapeWithCancel) {
  window->action(ID_EXIT)->trigger();
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_FALSE(window->isVisible());
  // Ending the dialog only hides it, so the same window can be shown again to try the other way
  // out.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(window->result(), QDialog::Rejected);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, AltLetterMnemonicsPressTheirControlsEvenWhenAMenuSharesTheLetter) {
  // "Add &human" against "&Help", every time, not alternating.
  for (int i = 0; i < 2; ++i) {
    bool opened = false;
    // The handler is set up before the key press because a modal dialog runs its own event loop.
    // Rejecting the dialog from inside ends that loop and lets the test go on.
    test::WhenModal<QDialog>([&](QDialog* d) {
      opened = d->windowTitle() == "Human properties";
      d->reject();
    });
    // Shortcuts go to the active window; without a window manager nobody re-activates it.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 2000)) << "press " << i;
  }
  // "Li&ve" against "&View".
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.record().live; }, 2000));
  // The second press has to switch Live off again. If either press opened the View menu instead,
  // the flag would not change and the wait would run out.
  QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sim.record().live; }, 2000));
  // Letters of one control only.
  QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
  // Nothing before this has run a step, so a time of exactly 2 means that the mnemonic pressed
  // Step once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.record().modelTime == 2; }, 2000));
  QTest::keyClick(window.get(), Qt::Key_W, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sim.record().writeLog == 0; }, 2000));
}

}  // namespace
}  // namespace vantrel
