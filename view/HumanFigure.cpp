#include "view/HumanFigure.h"

#include <QPainter>

namespace vantrel {

void PaintHumanFigure(QPainter& painter, const QRect& r) {
  const int L = 0;
  const int T = 0;
  const int R = r.width();
  const int B = r.height();
  painter.save();
  painter.setClipRect(r);
  painter.translate(r.topLeft());
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(kFigureColor, 0));
  painter.setBrush(kFigureColor);
  const QPoint body[3] = {{L, B}, {R, B}, {(L + R) / 2, T + (R - L) / 2}};
  painter.drawPolygon(body, 3);
  // The head's box is right and bottom exclusive; an outlined ellipse covers one pixel more.
  const QRect head(L + 4, T + 1, (R - 4) - (L + 4), (R - 7) - (T + 1));
  painter.drawEllipse(head.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace vantrel
