// A pair of arrow buttons, one above the other, that reports each press as a signed step:
// -1 for the upper arrow, +1 for the lower one. Held down, an arrow repeats.
#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace vantrel {

class UpDownControl : public QWidget {
  Q_OBJECT
 public:
  explicit UpDownControl(bool arrowKeys, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {17, 24}; }

 signals:
  void deltaPos(int delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int pressed_ = 0;  // the delta of the arrow held down, or 0
  bool arrowKeys_;
  QBasicTimer repeat_;
};

}  // namespace vantrel
