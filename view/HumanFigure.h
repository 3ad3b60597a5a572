// The figure of a waiting passenger: a blue triangular body under a round head.
#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace vantrel {

inline const QColor kFigureColor{0, 0, 255};

// Draws the figure into rectangle r (w wide, h tall) and nothing else: no background, no name.
// Body: the triangle (0, h), (w, h), (w / 2, w / 2); head: the circle in (4, 1)-(w - 4, w - 7).
void PaintHumanFigure(QPainter& painter, const QRect& r);

}  // namespace vantrel
