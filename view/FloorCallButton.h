// A floor call button: an owner-drawn triangle that places the up or down call of its floor.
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

  // Creating a button clears its counter (the model's reset clears all counters again).
  FloorCallButton(ShaftView& owner, int id, std::int32_t& callEntry, int floor, bool isUp);

  int id() const { return id_; }
  int floor() const { return floor_; }
  bool isUp() const { return isUp_; }
  bool lit() const { return callEntry_ != 0; }
  bool hover() const { return hover_; }
  // Sets or clears the hover mark; repaints only when it changes.
  void SetHover(bool on);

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
  std::int32_t& callEntry_;
  const int floor_;
  const bool isUp_;
  bool hover_ = false;
};

}  // namespace vantrel
