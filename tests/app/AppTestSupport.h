// Helpers of the window tests: a main window on a reproducible model, captured message boxes,
// and acting on modal dialogs while they run.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/MainDialog.h"
#include "app/MessageBox.h"
#include "app/SessionModel.h"
#include "model/Simulator.h"
#include "session/Command.h"

namespace vantrel::test {

struct ShownMessage {
  MessageIcon icon;
  QString text;
};

// Captures message boxes instead of showing them, for the lifetime of the object.
class MessageCapture {
 public:
  MessageCapture() {
    SetMessageBoxHook([this](QWidget*, MessageIcon icon, const QString& text) {
      shown.push_back({icon, text});
    });
  }
  ~MessageCapture() { SetMessageBoxHook({}); }
  std::vector<ShownMessage> shown;
};

// Runs fn on the next modal dialog (or open popup menu) of type T once it shows and, for a
// dialog, has become the active window, so that it has the keyboard focus (polled every 5 ms,
// also from inside nested event loops); fails and closes whatever is modal when none shows in 5 s.
template <class T>
void WhenModal(std::function<void(T*)> fn) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, fn] {
    QWidget* w = QApplication::activePopupWidget();
    const bool popup = w != nullptr;
    if (!w) w = QApplication::activeModalWidget();
    if (auto* t = qobject_cast<T*>(w);
        t && t->isVisible() && (popup || QApplication::activeWindow() == t)) {
      timer->stop();
      timer->deleteLater();
      fn(t);
      return;
    }
    if (clock->elapsed() > 5000) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "the expected modal dialog did not show";
      if (w) w->close();
    }
  });
  timer->start(5);
}

template <class T = QWidget>
T* Child(QWidget* parent, int id) {
  return parent->findChild<T*>(ControlName(id));
}

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

// Answers the question about unsaved work, for the lifetime of the object, counting the times
// it was asked; the tests' main answers Discard otherwise.
class UnsavedAnswer {
 public:
  explicit UnsavedAnswer(SessionModel::Answer answer) {
    SessionModel::setUnsavedQuestion([this, answer](QWidget*) {
      ++asked;
      return answer;
    });
  }
  ~UnsavedAnswer() { SessionModel::setUnsavedQuestion(DiscardUnsaved); }
  static SessionModel::Answer DiscardUnsaved(QWidget*) { return SessionModel::Answer::kDiscard; }
  int asked = 0;
};

// A main window, shown, on a session with a fixed random seed; message boxes are captured.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<MainDialog>(model);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override { window.reset(); }

  QString Text(int id) const { return static_cast<QLineEdit*>(window->control(id))->text(); }
  QLineEdit* Box(int id) const { return static_cast<QLineEdit*>(window->control(id)); }
  QAbstractButton* Button(int id) const {
    return static_cast<QAbstractButton*>(window->control(id));
  }
  bool Checked(int id) const { return Button(id)->isChecked(); }
  void ClickControl(int id) { Click(window->control(id)); }
  // Replaces a box's text in one edit, as pasting over it would.
  void Type(int id, const QString& text) {
    QLineEdit* b = Box(id);
    b->setFocus();
    b->setText(text);
    emit b->textEdited(text);
  }
  std::string Protocol() const { return std::string(sim.protocol().Bytes()); }
  // A command as the user gives it.
  session::Outcome Do(const session::Command& c) { return model.Do(c); }
  // A passenger added as "Add human" adds him; enterAt 0 is the current step.
  void AddPassenger(int from, int to, std::uint32_t patience = 600, std::uint32_t enterAt = 0,
                    std::string name = {}) {
    session::HumanValues v;
    v.offeredName = name.empty();
    v.name = name;
    v.from = static_cast<std::uint8_t>(from);
    v.to = static_cast<std::uint8_t>(to);
    v.patience = patience;
    if (enterAt != 0) v.at = enterAt;
    Do(session::Command::Human(v));
  }

  SessionModel model{12345};
  const Simulator& sim = model.model();
  MessageCapture messages;
  std::unique_ptr<MainDialog> window;
};

}  // namespace vantrel::test
