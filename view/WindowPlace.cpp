/*
 * Ties a window's stored geometry to its own events: a filter object reads QSettings on Show and
 * writes on Move, Resize and Hide, while small helpers handle Escape and bringing a window
 * forward.
 */
#include "view/WindowPlace.h"

#include <QEvent>
#include <QSettings>
#include <QShortcut>
#include <QWidget>

namespace vantrel {

namespace {

class PlaceKeeper : public QObject {
 public:
  PlaceKeeper(QWidget* window, const QString& key)
      : QObject(window), window_(window), key_(key + QStringLiteral("/geometry")) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) return false;
    switch (event->type()) {
      case QEvent::Show:
        // restoreGeometry moves and resizes the window from within this event; the flag keeps
        // those changes from being written back halfway.
        if (!restoring_) {
          restoring_ = true;
          const QByteArray kept = QSettings().value(key_).toByteArray();
          // With nothing stored yet, the window keeps its default place.
          if (!kept.isEmpty()) window_->restoreGeometry(kept);
          restoring_ = false;
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // Geometry set before the window is shown must not overwrite the stored place.
        if (window_->isVisible() && !restoring_)
          QSettings().setValue(key_, window_->saveGeometry());
        break;
      case QEvent::Hide:
        QSettings().setValue(key_, window_->saveGeometry());
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QWidget* window_;
  QString key_;
  bool restoring_ = false;
};

}  // namespace

void KeepWindowPlace(QWidget* window, const QString& key) {
  // The window is the filter's QObject parent and deletes it.
  window->installEventFilter(new PlaceKeeper(window, key));
}

void CloseOnEscape(QWidget* window) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setContext(Qt::WindowShortcut);
  // An accepted close hides the window, so the Hide case above stores its place.
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void ShowInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace vantrel
