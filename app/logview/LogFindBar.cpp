/*
 * Lays out a one-line search bar and turns clicks and keys into signals; it searches nothing
 * itself. The owner reads text() when a request arrives and writes the outcome back with
 * setStatus(). Keys typed in the field pass through eventFilter() first, so the keyboard and the
 * buttons end in the same signals.
 */
#include "app/logview/LogFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vantrel {

LogFindBar::LogFindBar(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  field_ = new QLineEdit(this);
  field_->setObjectName("findField");
  field_->setPlaceholderText(tr("Find"));
  field_->installEventFilter(this);
  previous_ = new QToolButton(this);
  previous_->setObjectName("findPrevious");
  previous_->setText(tr("Previous"));
  previous_->setToolTip(tr("Find previous (Shift+F3)"));
  next_ = new QToolButton(this);
  next_->setObjectName("findNext");
  next_->setText(tr("Next"));
  next_->setToolTip(tr("Find next (F3)"));
  break_ = new QToolButton(this);
  break_->setObjectName("findBreak");
  break_->setText(tr("Break"));
  break_->setToolTip(tr("Stop a run after a step that writes a line holding this text"));
  status_ = new QLabel(this);
  status_->setObjectName("findStatus");
  close_ = new QToolButton(this);
  close_->setObjectName("findClose");
  close_->setText(QStringLiteral("\u00D7"));
  close_->setToolTip(tr("Close (Esc)"));
  close_->setAutoRaise(true);
  // The stretch of 1 gives the field all the spare width; the buttons and the status keep their
  // own sizes.
  layout->addWidget(field_, 1);
  layout->addWidget(previous_);
  layout->addWidget(next_);
  layout->addWidget(break_);
  layout->addWidget(status_);
  layout->addWidget(close_);
  connect(previous_, &QToolButton::clicked, this, &LogFindBar::previousRequested);
  connect(next_, &QToolButton::clicked, this, &LogFindBar::nextRequested);
  connect(close_, &QToolButton::clicked, this, &LogFindBar::closeRequested);
  // An empty field asks for no break. Previous and next are sent even then, so their receiver must
  // cope with empty text.
  connect(break_, &QToolButton::clicked, this, [this] {
    if (!field_->text().isEmpty()) emit breakRequested();
  });
  // Typing makes the last search's status out of date. The signal textEdited comes from the user's
  // edits only, not from text set by code.
  connect(field_, &QLineEdit::textEdited, this, [this] { setStatus(QString()); });
}

QString LogFindBar::text() const { return field_->text(); }
void LogFindBar::setStatus(const QString& status) { status_->setText(status); }
QString LogFindBar::status() const { return status_->text(); }

bool LogFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
      // Enter searches here and never reaches the dialog's default button.
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_F3:
        if (shift)
          emit previousRequested();
        else
          emit nextRequested();
        return true;
      case Qt::Key_Escape:
        emit closeRequested();
        return true;
      default:
        break;
    }
  }
  // Other keys go on to the field as usual.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel
