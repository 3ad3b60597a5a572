// A pair of arrow buttons, one above the other, that reports each press as a signed step:
// -1 for the upper arrow, +1 for the lower one. Held down, an arrow repeats (the button's own
// auto-repeat: first after 400 ms, then every 60 ms).
#pragma once

#include <QAbstractButton>

namespace vantrel {

class UpDownControl : public QAbstractButton {
  Q_OBJECT
 public:
  explicit UpDownControl(bool arrowKeys, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {17, 24}; }

 signals:
  void deltaPos(int delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int arrow_ = 0;  // the delta of the arrow last pressed
  bool arrowKeys_;
};

}  // namespace vantrel
