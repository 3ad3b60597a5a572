// Toggles beside the Log window's buttons that choose which kinds of lines the Log view shows:
// A0, A1, A2, step markers, passenger and call lines. All on at start.
#pragma once

#include <QWidget>

#include "app/logview/LineIndex.h"

class QToolButton;

namespace vantrel {

class LogTextView;

class LogFilterBar : public QWidget {
  Q_OBJECT
 public:
  explicit LogFilterBar(QWidget* parent = nullptr);

  // Follows the toggles in `view` from now on (and sets its mask to the toggles' now).
  void Attach(LogTextView* view);
  logview::KindMask mask() const;
  void setMask(logview::KindMask mask);
  // The toggle of one kind (kA0 .. kEvent).
  QToolButton* toggle(LineKind kind) const;

 signals:
  void maskChanged(logview::KindMask mask);

 private:
  QToolButton* toggles_[5] = {};
};

}  // namespace vantrel
