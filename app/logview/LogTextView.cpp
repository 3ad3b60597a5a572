// Placeholder so the window builds while the scalable view is written; replaced by it.
#include "app/logview/LogTextView.h"

#include <QPainter>

#include "protocol/Cp1251.h"

namespace vantrel {

LogTextView::LogTextView(QWidget* parent) : QAbstractScrollArea(parent) {}
LogTextView::~LogTextView() = default;
void LogTextView::setProtocol(const Protocol* protocol) { protocol_ = protocol; }
void LogTextView::refresh() {
  shown_ = protocol_ ? QString::fromStdString(Cp1251ToUtf8(protocol_->Bytes())) : QString();
  viewport()->update();
}
void LogTextView::clearView() {
  shown_.clear();
  viewport()->update();
}
QString LogTextView::shownText() const { return shown_; }
void LogTextView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.drawText(viewport()->rect(), Qt::AlignLeft | Qt::AlignTop, shown_);
}

}  // namespace vantrel
