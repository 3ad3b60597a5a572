// The Log view's find bar: a field, previous / next buttons, a status and a close button.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vantrel {

class LogFindBar : public QWidget {
  Q_OBJECT
 public:
  explicit LogFindBar(QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QString text() const;
  // "Not found", "Wrapped", ... or nothing.
  void setStatus(const QString& status);
  QString status() const;

 signals:
  void nextRequested();
  void previousRequested();
  void closeRequested();
  // "Break": the text in the field is to become a breakpoint.
  void breakRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* field_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* break_;
  QLabel* status_;
  QToolButton* close_;
};

}  // namespace vantrel
