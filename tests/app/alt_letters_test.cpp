// Alt letters, window by window: every letter the templates and the menu give is kept, each
// presses its control (where a menu title shares a control's letter, the control), and no two
// controls of a window share one.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <map>

#include "AppTestSupport.h"
#include "app/HumanPropertiesDialog.h"
#include "app/LogDialog.h"
#include "app/TimeoutsDialog.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using namespace res;

QKeySequence Letter(std::string_view caption) {
  return QKeySequence::mnemonic(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
}

// What an Alt letter reaches in a window: its buttons, labels with a buddy, menu bar titles.
struct Target {
  QKeySequence key;
  QWidget* control = nullptr;  // or
  QAction* menuTitle = nullptr;
  QString text;
};

std::vector<Target> TargetsOf(QWidget* window) {
  std::vector<Target> out;
  for (auto* b : window->findChildren<QAbstractButton*>())
    if (b->window() == window && !QKeySequence::mnemonic(b->text()).isEmpty())
      out.push_back({QKeySequence::mnemonic(b->text()), b, nullptr, b->text()});
  for (auto* l : window->findChildren<QLabel*>())
    if (l->window() == window && l->buddy() && !QKeySequence::mnemonic(l->text()).isEmpty())
      out.push_back({QKeySequence::mnemonic(l->text()), l, nullptr, l->text()});
  for (auto* bar : window->findChildren<QMenuBar*>())
    for (QAction* a : bar->actions())
      if (a->menu() && !QKeySequence::mnemonic(a->text()).isEmpty())
        out.push_back({QKeySequence::mnemonic(a->text()), nullptr, a, a->text()});
  return out;
}

// Every letter of the template's controls is on the control built from it, and no two
// controls share a letter the template does not make them share.
void ExpectTemplateLettersKept(QWidget* window, const DialogTemplate& t) {
  std::map<QKeySequence, int> inTemplate;
  for (const Control& c : t.controls) {
    const QKeySequence key = Letter(c.caption);
    if (key.isEmpty()) continue;
    ++inTemplate[key];
    QWidget* w = test::Child(window, c.id);
    ASSERT_NE(w, nullptr) << c.caption;
    const QString text = w->property("text").toString();
    EXPECT_EQ(QKeySequence::mnemonic(text), key) << c.caption << " became " << text.toStdString();
  }
  std::map<QKeySequence, QStringList> controls;
  for (const Target& target : TargetsOf(window))
    if (target.control) controls[target.key] << target.text;
  for (const auto& [key, texts] : controls)
    EXPECT_TRUE(texts.size() == 1 || inTemplate[key] == texts.size())
        << t.caption << ": " << texts.join(", ").toStdString() << " share "
        << key.toString().toStdString();
}

// Presses the target's letter in its active window and tells whether it reached the target:
// a button is clicked (a checkable one toggles), a label's buddy takes the focus, a menu opens.
// A modal dialog that a button opens is closed; the window is made active again.
bool PressReaches(QWidget* window, const Target& t) {
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return false;
  // The activation's own events (focus in, the shortcut map's active window) come after it.
  QTest::qWait(50);
  if (t.control && !QTest::qWaitFor([&] { return t.control->isEnabled(); }, 3000)) return false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  closer.start(20);
  const auto key = static_cast<Qt::Key>(t.key[0].key() & ~Qt::ALT);
  if (auto* b = qobject_cast<QAbstractButton*>(t.control)) {
    const bool was = b->isChecked();
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::keyClick(window, key, Qt::AltModifier);
    const bool reached = QTest::qWaitFor([&] { return !clicked.isEmpty(); }, 2000);
    if (QApplication::activePopupWidget()) {
      QApplication::activePopupWidget()->close();
      return false;  // a menu opened as well
    }
    return reached && (!b->isCheckable() || b->isChecked() != was);
  }
  if (auto* l = qobject_cast<QLabel*>(t.control)) {
    QTest::keyClick(window, key, Qt::AltModifier);
    return QTest::qWaitFor([&] { return l->buddy()->hasFocus(); }, 2000);
  }
  QTest::keyClick(window, key, Qt::AltModifier);
  const bool opened = QTest::qWaitFor(
      [&] { return QApplication::activePopupWidget() == t.menuTitle->menu(); }, 2000);
  if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
  return opened;
}

// Each letter of the window reaches its control, or, for a menu title that shares a
// control's letter, that control. Checkable buttons are pressed twice and end as they began.
void ExpectEveryLetterPresses(QWidget* window) {
  const std::vector<Target> targets = TargetsOf(window);
  std::map<QKeySequence, int> controlsWithLetter;
  for (const Target& t : targets)
    if (t.control) ++controlsWithLetter[t.key];
  for (const Target& t : targets) {
    const std::string what = t.text.toStdString();
    if (t.menuTitle && controlsWithLetter[t.key] > 0) continue;  // the control's own press
    auto* b = qobject_cast<QAbstractButton*>(t.control);
    const int presses = b && b->isCheckable() ? 2 : 1;
    for (int i = 0; i < presses; ++i) EXPECT_TRUE(PressReaches(window, t)) << what << " #" << i;
  }
}

class AltLettersTest : public test::MainWindowTest {};

TEST_F(AltLettersTest, EveryWindowKeepsItsLettersAndEachPressesItsControl) {
  // The main window: its controls and the menu's titles, two of which share letters with
  // controls ("Add &human" and "&Help", "Li&ve" and "&View").
  ExpectTemplateLettersKept(window.get(), MainTemplate());
  std::vector<QKeySequence> titles;
  for (QAction* a : window->menuBar()->actions())
    if (a->menu()) titles.push_back(QKeySequence::mnemonic(a->text()));
  std::vector<QKeySequence> menuLetters;
  for (const MenuPopup& p : MainMenu()) menuLetters.push_back(Letter(p.title));
  EXPECT_EQ(titles, menuLetters);
  int shared = 0;
  for (const Target& t : TargetsOf(window.get()))
    if (t.control) shared += static_cast<int>(std::count(titles.begin(), titles.end(), t.key));
  EXPECT_EQ(shared, 2);
  ExpectEveryLetterPresses(window.get());
  EXPECT_EQ(sim.record().live, false) << "Li&ve pressed twice";

  // The Log: &Clear, &Save and &OK, with no menu; Clear and Save need text.
  Do(session::Command::Step(3));
  LogDialog* log = window->logWindow();
  ExpectTemplateLettersKept(log, LogTemplate());
  EXPECT_EQ(TargetsOf(log).size(), 3u);
  ExpectEveryLetterPresses(log);

  // The Timeouts and the Human properties windows.
  TimeoutsDialog timeouts(sim.timeouts(), window.get());
  timeouts.show();
  ExpectTemplateLettersKept(&timeouts, TimeoutsTemplate());
  ExpectEveryLetterPresses(&timeouts);
  timeouts.hide();
  HumanPropertiesDialog human(window.get());
  human.show();
  ExpectTemplateLettersKept(&human, HumanTemplate());
  ExpectEveryLetterPresses(&human);
}

}  // namespace
}  // namespace vantrel
