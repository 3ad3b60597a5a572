// The shaft picture: building, doors, cabin, floor call buttons and passenger figures. It reads
// the model through its const face; whoever drives the model tells it when to draw anew
// (Refresh), and a click on a call button asks for the call (callRequested).
#pragma once

#include <QFont>
#include <QMetaMethod>
#include <QWidget>
#include <array>

#include "model/Simulator.h"
#include "view/FloorCallButton.h"
#include "view/ShaftGeometry.h"

namespace vantrel {

class ShaftView : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kBackground{255, 255, 207};
  static inline const QColor kSlab{184, 0, 0};
  static inline const QColor kBlack{0, 0, 0};
  static inline const QColor kPanel{128, 128, 0};
  static inline const QColor kRope{0, 0, 255};
  static inline const QColor kLitArrow{0, 255, 255};
  static inline const QColor kUnlitArrow{165, 165, 0};
  static inline const QColor kFloorNameText{0, 100, 0};
  static inline const QColor kCountText{255, 255, 0};

  // Creates the picture in its host with its eight call buttons. The model is started by the
  // application after this (Simulator::Start).
  ShaftView(const Simulator& sim, QWidget* parent);
  ~ShaftView() override;

  // The model changed: a visible picture is painted anew at once, whole (the buttons and the
  // waiting passengers' figures are painted with it); a hidden one paints when it is shown.
  void Refresh();
  // Clears the hover mark of every call button (pointer moved elsewhere).
  void ClearHover();

  const Simulator& sim() const { return sim_; }
  // Up buttons of floors 3, 2, 1, 0 and down buttons of floors 4, 3, 2, 1, in this order.
  FloorCallButton& upButton(int j) { return *upButtons_[j]; }
  FloorCallButton& downButton(int j) { return *downButtons_[j]; }
  // The waiting passenger whose figure lies under point p of the picture, or null.
  const Human* FigureAt(QPoint p) const;
  ShaftGeometry Geometry() const { return ShaftGeometry(size()); }
  QSize sizeHint() const override;
  // Someone shows a passenger's properties when his figure is right-clicked.
  bool HasPropertiesViewer() const {
    return isSignalConnected(QMetaMethod::fromSignal(&ShaftView::propertiesRequested));
  }

  static const char* const kFloorNames[kFloorCount];

 signals:
  // The user right-clicked a passenger's figure.
  void propertiesRequested(const Human& human);
  // A floor call button was clicked (Space on it, too).
  void callRequested(bool up, int floor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void PaintStatic(QPainter& p, const ShaftGeometry& g);
  void PaintDoors(QPainter& p, const ShaftGeometry& g);
  void PaintCabin(QPainter& p, const ShaftGeometry& g);
  void PaintFigures(QPainter& p, const ShaftGeometry& g);
  void PlaceButtons();

  const Simulator& sim_;
  std::array<FloorCallButton*, kTopFloor> upButtons_{};
  std::array<FloorCallButton*, kTopFloor> downButtons_{};
  QFont labelFont_;
  QFont counterFont_;
};

}  // namespace vantrel
