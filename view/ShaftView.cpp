// Placeholder so the window builds while the picture is written; replaced by the real view.
#include "view/ShaftView.h"

#include <QPainter>

namespace vantrel {

ShaftView::ShaftView(Simulator& sim, QWidget* parent) : QWidget(parent), sim_(sim) { sim_.Start(); }
ShaftView::~ShaftView() = default;
void ShaftView::RedrawNow() { update(); }
void ShaftView::RefreshButtonsAndQueues() { update(); }
void ShaftView::InvalidateAll() { update(); }
void ShaftView::HumanEntered(const Human&) {}
void ShaftView::HumanBoarded(const Human&) {}
void ShaftView::HumanRemoved(const Human&) {}
void ShaftView::ClearHover() {}
void ShaftView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

}  // namespace vantrel
