/*
 * Builds the progress window of a run, scales step counts to its range and places windows beside
 * or over their owner's.
 */
#include "app/RunProgress.h"

#include <QScreen>

namespace vantrel {

QProgressDialog* NewRunProgress(QWidget* parent) {
  auto* progress = new QProgressDialog(parent);
  progress->setWindowModality(Qt::NonModal);
  progress->setAttribute(Qt::WA_ShowWithoutActivating);
  progress->setWindowTitle(QStringLiteral("Vantrel"));
  progress->setCancelButtonText(QStringLiteral("Cancel"));
  // By default the dialog resets and hides itself on reaching its maximum; here it stays until its
  // owner removes it.
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setMinimumDuration(0);
  progress->setRange(0, 1000);
  return progress;
}

void CentreOnParent(QProgressDialog* progress) {
  QWidget* parent = progress->parentWidget();
  if (!parent) return;
  progress->adjustSize();
  const QRect owner = parent->window()->geometry();
  progress->move(owner.center() - progress->rect().center());
}

void PlaceBeside(QWidget* window, QWidget* owner) {
  if (!owner) return;
  const QRect o = owner->window()->frameGeometry();
  const QSize size = window->frameGeometry().size();
  constexpr int kGap = 8;
  // QRect::right() is the last column inside, hence the + 1: an owner spanning x 100 to 499 gives
  // 508.
  QPoint at(o.right() + 1 + kGap, o.top());
  if (const QScreen* screen = owner->window()->screen()) {
    const QRect room = screen->availableGeometry();
    if (at.x() + size.width() > room.right() + 1 && o.left() - kGap - size.width() >= room.left())
      at.setX(o.left() - kGap - size.width());
  }
  window->move(at);
}

int RunProgressValue(std::uint64_t done, std::uint64_t total) {
  // 1 of 3 gives 333, the fraction cut off; doubles keep done * 1000 from overflowing.
  if (total == 0) return 1000;
  return static_cast<int>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
}

}  // namespace vantrel
