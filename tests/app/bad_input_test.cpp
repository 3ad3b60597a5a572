// Bad input in every edit box of the windows: each gets a clear message and changes nothing.
#include <QLineEdit>
#include <QPushButton>

#include "AppTestSupport.h"
#include "app/HumanPropertiesDialog.h"
#include "app/TimeoutsDialog.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using test::Child;
using test::Click;
using test::MainWindowTest;
using test::WhenModal;
using namespace res;

// The texts tried in every box. "ok" says which kinds of box take the text as a number.
struct Bad {
  QString text;
  // The steps box is judged by okUnsigned, which is false in every row, so it must refuse them
  // all. okReal is read for the pause box alone: -5 and the two integers too big for 32 bits are
  // still finite reals, while 1e400 is beyond a double's range.
  bool okUnsigned, okReal;
};
const Bad kTexts[] = {
    {"", false, false},
    {"abc", false, false},
    {"-5", false, true},
    {"4294967296", false, true},
    {"18446744073709551616", false, true},
    {"1e400", false, false},
    {"12abc", false, false},
    {QString::fromUtf8("٣"), false, false},     // an Arabic-Indic digit
    {QString::fromUtf8("１２"), false, false},  // full-width digits
    {"1 2", false, false},
};

using BadInput = MainWindowTest;

TEST_F(BadInput, PauseAndStepsBoxes) {
  for (const Bad& b : kTexts) {
    for (int id : {IDC_PAUSE, IDC_STEPS}) {
      const bool ok = id == IDC_PAUSE ? b.okReal : b.okUnsigned;
      messages.shown.clear();
      // Taken before the edit, so that neither an accepted nor a refused text may add a protocol
      // line.
      const std::string protocol = Protocol();
      Type(id, b.text);
      EXPECT_EQ(messages.shown.size(), ok ? 0u : 1u) << id << " " << b.text.toStdString();
      if (!ok) {
        EXPECT_FALSE(messages.shown[0].text.isEmpty());
        // A refused text leaves both settings at the values the last good edit gave them,
        // whichever box was typed in.
        EXPECT_EQ(window->stepsPerPass(), 1u) << b.text.toStdString();
        EXPECT_EQ(window->passPause(), 0.1) << b.text.toStdString();
      }
      EXPECT_EQ(Protocol(), protocol);
      // Needed after accepted texts too: a pause of -5 left in place would fail the passPause
      // check when the steps box refuses the same text next.
      Type(id, id == IDC_STEPS ? "1" : "0.1");
    }
  }
  // Blanks around digits are read as the number, as the dialogs' exchange reads them.
  messages.shown.clear();
  Type(IDC_STEPS, " 12 ");
  EXPECT_EQ(window->stepsPerPass(), 12u);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BadInput, TimeoutBoxesRefuseAndEscapeKeepsEveryValue) {
  const Timeouts before = sim.timeouts();
  int refused = 0;
  // Armed before the window opens, because OnTimeoutsWindow returns only once the dialog closes;
  // the lambda runs from a timer inside the dialog's own event loop.
  WhenModal<TimeoutsDialog>([&](TimeoutsDialog* d) {
    for (const TimeoutField& field : kTimeoutFields) {
      const int id = TimeoutControlId(field.name);
      for (const Bad& b : kTexts) {
        messages.shown.clear();
        const QString old = d->box(id)->text();
        d->box(id)->setText(b.text);
        Click(Child(d, IDOK));
        ASSERT_EQ(messages.shown.size(), 1u) << id << " " << b.text.toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(d->box(id)->hasFocus());
        ++refused;
        // With the good text back, the next refusal can only come from the next text or box.
        d->box(id)->setText(old);
      }
    }
    QTest::keyClick(d, Qt::Key_Escape);
  });
  window->OnTimeoutsWindow();
  // Shows that the lambda ran to its end: ten texts for each timeout, with -5 refused here as
  // well.
  EXPECT_EQ(refused, static_cast<int>(Timeouts::kCount * std::size(kTexts)));
  EXPECT_EQ(sim.timeouts(), before);
}

TEST_F(BadInput, PassengerBoxesRefuseAndCancelAddsNobody) {
  const std::string protocol = Protocol();
  WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
    // The name box is left out, since it takes free text.
    for (int id : {IDC_CURRENT_FLOOR, IDC_TARGET_FLOOR, IDC_WAIT_FOR, IDC_ENTER_AT}) {
      for (const Bad& b : kTexts) {
        messages.shown.clear();
        const QString old = d->box(id)->text();
        d->box(id)->setText(b.text);
        Click(Child(d, IDOK));
        EXPECT_EQ(messages.shown.size(), 1u) << id << " " << b.text.toStdString();
        EXPECT_TRUE(d->isVisible());
        d->box(id)->setText(old);
      }
    }
    Click(Child(d, IDCANCEL));
  });
  window->OnAddHuman();
  EXPECT_EQ(sim.record().menOnFloors + sim.record().menWaiting, 0u);
  EXPECT_EQ(Protocol(), protocol);
}

// Names are stored one byte a character, Cyrillic as in Windows-1251 (Ё is A8). What has no byte
// there becomes a single question mark, even the emoji, which is two QString units.
TEST_F(BadInput, NamesOfEveryKind) {
  struct Case {
    QString typed;
    std::string stored;
  } cases[] = {
      {QString(20, 'n'), std::string(20, 'n')},
      {QString(21, 'n'), std::string(20, 'n')},  // the box takes 20 characters
      {QString::fromUtf8("Ёлка Юрьевна"), "\xA8\xEB\xEA\xE0 \xDE\xF0\xFC\xE5\xE2\xED\xE0"},
      {QString::fromUtf8("a😀b"), "a?b"},
      {QString::fromUtf8("a\tb\r\nc"), "a?b??c"},  // control characters cannot break a line
  };
  for (const Case& c : cases) {
    // Only the name is set, so the dialog's own defaults must put the passenger on floor 2; the
    // old count is then his index in that queue.
    const std::size_t before = sim.floorQueue(2).Count();
    WhenModal<HumanPropertiesDialog>([&](HumanPropertiesDialog* d) {
      d->box(IDC_NAME)->setText(c.typed);
      Click(Child(d, IDOK));
    });
    window->OnAddHuman();
    ASSERT_EQ(sim.floorQueue(2).Count(), before + 1) << c.typed.toStdString();
    EXPECT_EQ((*sim.floorQueue(2).At(before))->name, c.stored) << c.typed.toStdString();
  }
  EXPECT_EQ(Protocol().find("\t"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
