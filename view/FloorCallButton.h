// A floor call button: an owner-drawn triangle that asks for the up or down call of its floor.
#pragma once

#include <QAbstractButton>
#include <cstdint>

namespace vantrel {

class ShaftView;

class FloorCallButton : public QAbstractButton {
  Q_OBJECT
 public:
  static inline const QColor kHoverColor{0, 0, 200};
  static inline const QColor kNormalColor{0, 0, 0};
  static inline const QColor kLitColor{255, 0, 0};
  static inline const QColor kUnlitColor{255, 255, 255};

  // The button shows the model's up or down call counter of its floor and asks for that call.
  FloorCallButton(ShaftView& owner, int id, int floor, bool isUp);

  int id() const { return id_; }
  int floor() const { return floor_; }
  bool isUp() const { return isUp_; }
  bool lit() const;  // the counter holds a call
  bool hover() const { return hover_; }
  // Sets or clears the hover mark; repaints only when it changes.
  void setHover(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void OnClicked();
  void TakeHover();

  ShaftView& owner_;
  const int id_;
  const int floor_;
  const bool isUp_;
  bool hover_ = false;
};

}  // namespace vantrel
