// The resource tables and the builder: captions fit their controls in the dialog font, dialog
// units map to the right pixels, the menu carries its popups, ids and texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <set>

#include "AppTestSupport.h"
#include "app/DialogBuilder.h"
#include "resources/Templates.h"
#include "view/ShaftView.h"

namespace vantrel {
namespace {

using res::Kind;

// The width a caption needs inside its control.
int NeededWidth(const res::Control& c, const QFontMetrics& fm, const QStyle* style) {
  // The "&" of a mnemonic takes no room when drawn, so it is stripped before measuring.
  const int text = fm.horizontalAdvance(StripMnemonics(ToQString(c.caption)));
  switch (c.kind) {
    case Kind::kCheckBox:
      // A check box spends part of its width on the indicator and the gap beside it, and both come
      // from the style in use.
      return style->pixelMetric(QStyle::PM_IndicatorWidth) +
             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + text;
    case Kind::kPushButton:
    case Kind::kPushCheck:
      return text + 2 * 3;  // a little room inside the button's edge
    default:
      return text;
  }
}

// Builds each template and compares the pixel geometry of its controls with the text measured in
// the dialog font. Controls without a caption are skipped.
TEST(Resources, EveryCaptionFitsItsControlInTheDialogFont) {
  const QFontMetrics fm(DialogFont());
  const QStyle* style = QApplication::style();
  int checked = 0;
  for (const res::DialogTemplate* t : res::AllTemplates()) {
    QWidget host;
    const BuiltDialog built = BuildDialog(*t, &host);
    ASSERT_EQ(built.controls.size(), t->controls.size());
    for (const BuiltControl& bc : built.controls) {
      const res::Control& c = *bc.def;
      if (c.caption.empty()) continue;
      ++checked;
      const QRect r = bc.widget->geometry();
      EXPECT_LE(NeededWidth(c, fm, style), r.width())
          << "template " << t->id << ": \"" << c.caption << "\" is wider than its control";
      // One pixel of overhang is allowed: a control 8 dialog units high is 13 pixels, so a font 14
      // pixels high still passes.
      EXPECT_LE(fm.height(), r.height() + 1)
          << "template " << t->id << ": \"" << c.caption << "\" is too tall";
      // The measurements above hold only if the widget really uses the dialog font, so its size is
      // checked too.
      EXPECT_EQ(bc.widget->font().pixelSize(), DialogFont().pixelSize());
    }
  }
  // The sum, 46, keeps the loop from passing with templates or captions left out; it changes with
  // each caption added or removed.
  EXPECT_EQ(checked, 3 + 20 + 8 + 3 + 12) << "captions of all five templates";
}

// A horizontal unit is 6/4 pixel and a vertical one 13/8. The size is the difference of the
// rounded edges, not the rounded size: in the second case y 5 gives 8.125 -> 8 and the bottom at
// 20 gives 32.5 -> 33, so the height is 25, though 15 units alone would round to 24.
TEST(Resources, DialogUnitsMapAtBaseUnitsSixByThirteen) {
  struct Case {
    int x, y, w, h;
    QRect px;
  } cases[] = {
      {0, 0, 265, 265, QRect(0, 0, 398, 431)},  // the shaft frame before its border is set
      {270, 5, 55, 15, QRect(405, 8, 83, 25)},
      {275, 233, 20, 20, QRect(413, 379, 30, 32)},
      {1, 1, 1, 1, QRect(2, 2, 1, 1)},  // edges round separately: 1.5 -> 2, 3 -> 3
  };
  for (const Case& c : cases)
    EXPECT_EQ(DialogRectToPixels(c.x, c.y, c.w, c.h), c.px)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  // 385 * 6/4 = 577.5 -> 578 and 266 * 13/8 = 432.25 -> 432.
  EXPECT_EQ(DialogSizeToPixels(385, 266), QSize(578, 432));
}

TEST(Resources, BuilderKeepsIdsKindsAndTabOrder) {
  QWidget host;
  const BuiltDialog built = BuildDialog(res::MainTemplate(), &host);
  // BuildDialog resizes the host itself, to the same size in pixels that DialogSizeToPixels gives
  // in the test above.
  EXPECT_EQ(host.size(), QSize(578, 432));
  // The cabin-call boxes report clicks but do not toggle themselves; "&Auto" does.
  auto* cabin = qobject_cast<QPushButton*>(built.Find(res::IDC_CABIN_CALL_0 + 3));
  ASSERT_NE(cabin, nullptr);
  cabin->click();
  EXPECT_FALSE(cabin->isChecked());
  auto* autoButton = qobject_cast<QPushButton*>(built.Find(res::IDC_AUTO));
  ASSERT_NE(autoButton, nullptr);
  autoButton->click();
  EXPECT_TRUE(autoButton->isChecked());
  EXPECT_TRUE(qobject_cast<QPushButton*>(built.Find(res::IDC_STEP))->isDefault());
  EXPECT_NE(qobject_cast<QCheckBox*>(built.Find(res::IDC_WRITE_LOG)), nullptr);
  // Focus moves through the controls in template order.
  EXPECT_EQ(built.Find(res::IDC_AUTO)->nextInFocusChain(), built.Find(res::IDC_PAUSE));
  EXPECT_EQ(built.Find(res::IDC_PAUSE)->nextInFocusChain(), built.Find(res::IDC_PASS));
}

TEST(Resources, TimeoutBoxesAcceptDigitsOnly) {
  QWidget host;
  const BuiltDialog built = BuildDialog(res::TimeoutsTemplate(), &host);
  auto* box = qobject_cast<QLineEdit*>(built.Find(res::IDC_T_HUMAN));
  ASSERT_NE(box, nullptr);
  host.show();
  box->setFocus();
  // The text is typed key by key because setText would bypass a validator. Of the eight keys, the
  // letters, the minus, the point and the space are dropped and the three digits stay in order.
  QTest::keyClicks(box, "1a-2.x3 ");
  EXPECT_EQ(box->text(), "123");
}

// control<T> gives the same widget as Find, and T may be a base class, as QAbstractButton is for
// the OK button. A missing id or a wrong type ends the process with a message that names the id.
TEST(Resources, ControlsAreReachedAsTheirKindAndAWrongOneStopsNamingItsId) {
  QWidget host;
  const BuiltDialog built = BuildDialog(res::TimeoutsTemplate(), &host);
  EXPECT_EQ(built.control<QLineEdit>(res::IDC_T_HUMAN), built.Find(res::IDC_T_HUMAN));
  EXPECT_EQ(built.control<QAbstractButton>(res::IDOK), built.Find(res::IDOK));
  // The threadsafe style starts the test binary afresh for each death test instead of going on in
  // a bare fork, which matters in a Qt program that may have threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement dies in a child process, so this one goes on; the text is matched against what
  // the child wrote to stderr. The box is a QLineEdit, so asking for a QPushButton must fail.
  EXPECT_DEATH(built.control<QPushButton>(res::IDC_T_HUMAN),
               "1041 is missing or not a QPushButton");
  EXPECT_DEATH(built.control(4242), "4242 is missing or not a QWidget");
}

// The same caption is built twice and differs only in kNoPrefix. With the flag each "&" is kept;
// without it "&&" becomes one "&" and the single "&" before "c" disappears.
TEST(Resources, AboutLabelShowsAmpersandsAsTheyAre) {
  const res::Control with{res::kNoId, Kind::kLabel, "A && B &c", 0, 0, 100, 8, res::kNoPrefix};
  const res::Control without{res::kNoId, Kind::kLabel, "A && B &c", 0, 0, 100, 8, 0};
  const res::Control controls[] = {with, without};
  const res::DialogTemplate t{999, "t", 120, 20, 0, controls};
  QWidget host;
  const BuiltDialog built = BuildDialog(t, &host);
  EXPECT_EQ(static_cast<QLabel*>(built.controls[0].widget)->text(), "A && B &c");
  EXPECT_EQ(static_cast<QLabel*>(built.controls[1].widget)->text(), "A & B c");
}

TEST(Resources, StringTableAndMenu) {
  EXPECT_EQ(res::LoadString(res::IDS_ABOUTBOX), "&About");
  EXPECT_EQ(res::LoadString(res::ID_ADD_HUMAN_WINDOW), "Add potential passanger to the system");
  // An unknown id gives an empty string, not a failure.
  EXPECT_EQ(res::LoadString(4242), "");
  const auto menu = res::MainMenu();
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[2].title, "&Help");
  EXPECT_TRUE(menu[2].rightAligned);
  std::set<int> ids;
  for (const auto& popup : menu)
    for (const auto& item : popup.items)
      if (item.id != 0) ids.insert(item.id);
  // The whole set is compared, so a command added to the menu or taken from it must be entered
  // here too; its place in the popups does not matter.
  EXPECT_EQ(ids, (std::set<int>{32771, 32772, 32773, 32774, 32775, 32783, 32784, 32785}));
}

using WindowLayout = test::MainWindowTest;

TEST_F(WindowLayout, ShaftPictureIs398By430InsideItsFrame) {
  ShaftView* view = window->shaftView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size(), QSize(398, 430));
  EXPECT_EQ(view->parentWidget(), window->shaftFrame());
  const QRect inFrame = window->shaftFrame()->contentsRect();
  // The contents start at 1,1, inside a border one pixel wide, and have exactly the size of the
  // view, so the border covers none of the picture.
  EXPECT_EQ(inFrame, QRect(1, 1, 398, 430));
  // The frame stays left of the run controls and inside the window.
  EXPECT_LT(window->shaftFrame()->geometry().right(),
            window->control(res::IDC_AUTO)->geometry().left());
  // QRect::bottom() is the last row inside the rectangle, y + height - 1, so the lowest row
  // allowed is the parent's height less one.
  EXPECT_LE(window->shaftFrame()->geometry().bottom(),
            window->shaftFrame()->parentWidget()->height() - 1);
}

TEST_F(WindowLayout, MenuPopupsInOrderWithHelpAtTheRightEnd) {
  QMenuBar* bar = window->menuBar();
  QStringList titles;
  QAction* help = nullptr;
  for (QAction* a : bar->actions()) {
    // Separators carry no title and would upset the comparison of the list below.
    if (a->isSeparator()) continue;
    titles << a->text();
    if (a->text() == "&Help") help = a;
  }
  EXPECT_EQ(titles, (QStringList{"&Model", "&View", "&Help"}));
  ASSERT_NE(help, nullptr);
  EXPECT_GT(bar->actionGeometry(help).left(), bar->width() / 2)
      << "Help is placed at the right end";
  struct Item {
    int id;
    const char* text;
  } items[] = {{32771, "&Reset"},
               {32772, "&Exit"},
               {32773, "&Log window"},
               {32783, "Timeouts tuning window"},
               {32774, "Add &human window"},
               {32775, "About"}};
  for (const Item& i : items) {
    QAction* a = window->action(i.id);
    ASSERT_NE(a, nullptr) << i.id;
    EXPECT_EQ(a->text(), i.text);
    // The action carries its resource id as its data, so the id can be read back from the action
    // as well as the action found by its id.
    EXPECT_EQ(a->data().toInt(), i.id);
  }
  EXPECT_TRUE(window->action(32773)->isCheckable());
}

}  // namespace
}  // namespace vantrel
