// Where everything of the shaft picture stands, from the size of its client area.
// H and W are the client height and width plus one; every product of a constant and H or W is
// truncated toward zero, and so is every integer halving.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <utility>

#include "automata/ShaftState.h"

namespace vantrel {

class ShaftGeometry {
 public:
  // The client area every coordinate of the picture is laid out for at scale 1.
  static constexpr int kClientWidth = 398;
  static constexpr int kClientHeight = 430;
  static constexpr double kFifteenth = 0.06666666666666667;
  static constexpr double kTwoFifteenths = 0.13333333333333333;

  explicit ShaftGeometry(QSize client) : H(client.height() + 1), W(client.width() + 1) {}

  const int H;
  const int W;

  static int Trunc(double v) { return static_cast<int>(v); }
  // The pixels from left up to right and from top up to bottom (right and bottom exclusive);
  // a pair given larger value first covers the band between the two values all the same.
  static QRect Span(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
  }

  // The shaft column and the doors just right of it.
  int ShaftLeft() const { return Trunc(H * kFifteenth); }
  int ShaftRight() const { return Trunc(0.2 * H); }
  int DoorRight() const { return Trunc(0.225 * H); }

  // Slab stubs left of the shaft, counted from the bottom, and slabs right of it, counted from
  // the top; i = 0..5.
  QRect LeftSlab(int i) const {
    return Span(0, H - Trunc((0.2 * i - 0.04) * H), ShaftLeft(), H - Trunc((0.2 * i + 0.04) * H));
  }
  QRect RightSlab(int i) const {
    return Span(ShaftRight(), Trunc((0.2 * i - 0.04) * H), H - 1, Trunc((0.2 * i + 0.04) * H));
  }

  // Top left corner of a floor name of measured width cx; row i = 0..4 holds floor 4 - i.
  QPoint FloorNameAt(int i, int cx) const {
    return QPoint(ShaftRight() - Trunc(cx - 0.8 * H) / 2, Trunc((0.2 * i + 0.04) * H) + 2);
  }

  // The whole door of floor f, between the two slabs of its band.
  QRect Door(int f) const {
    const int i = kTopFloor - f;
    return Span(ShaftRight(), Trunc((0.2 * i + 0.04) * H), DoorRight(),
                Trunc((0.2 * (i + 1) - 0.04) * H));
  }
  // The closed part of a door with opening d, hanging from its top; the rest is open.
  QRect DoorClosedPart(int f, double d) const {
    const QRect door = Door(f);
    const int edge = door.top() + Trunc((1 - d) * door.height());
    return Span(door.left(), door.top(), door.right() + 1, edge);
  }

  // The cabin at position p (floors below the level of floor 4).
  int CabinTop(double p) const { return Trunc((0.2 * p + 0.02) * H); }
  QRect Rope(double p) const {
    const int x = Trunc(kTwoFifteenths * H);
    return Span(x - 3, -1, x + 2, CabinTop(p) + 1);
  }
  QRect CabinBody(double p) const {
    const int top = CabinTop(p);
    return Span(ShaftLeft() + 3, top, ShaftRight() - 3, top + Trunc(0.172 * H));
  }
  QRect CabinPanel(double p) const {
    const int top = Trunc((0.2 * p + 0.04) * H) - 1;
    return Span(ShaftLeft() + 9, top, ShaftRight() - 9, top + Trunc(0.12 * H));
  }
  // The reference point of the arrows and the passenger count.
  int X0() const { return Trunc(2 * H * kFifteenth); }
  int Y0(double p) const { return Trunc((0.2 * p + 0.04) * H); }
  // Top left corner of the passenger count of measured width cx.
  QPoint CountAt(double p, int cx) const { return QPoint(X0() - cx / 2, Y0(p) + 37); }

  // Passenger figures: w wide and h tall, in the row of floor f, index k from the front.
  QSize FigureSize() const { return QSize(Trunc(0.055 * H), Trunc(0.087 * W)); }
  QRect Figure(int f, int k) const {
    const QSize s = FigureSize();
    const int x = Trunc(0.325 * H) + k * (s.width() + 2);
    const int y = H - Trunc((0.2 * f + 0.04) * H) - s.height() - 2;
    return QRect(QPoint(x, y), s);
  }

  // Floor call buttons: the up button of floor n (0..3) and the down button of floor n (1..4).
  QRect UpButton(int n) const { return Button(H - Trunc((0.2 * (n + 1) - 0.04) * H)); }
  QRect DownButton(int n) const { return Button(H - Trunc((0.2 * n + 0.095) * H) - 2); }

 private:
  QRect Button(int top) const {
    const int left = Trunc(0.25 * W);
    return QRect(left, top, Trunc(0.07 * W), Trunc(0.055 * H));
  }
};

}  // namespace vantrel
