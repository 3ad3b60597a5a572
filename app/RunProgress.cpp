#include "app/RunProgress.h"

namespace vantrel {

QProgressDialog* NewRunProgress(QWidget* parent) {
  auto* progress = new QProgressDialog(parent);
  progress->setWindowModality(Qt::NonModal);
  progress->setAttribute(Qt::WA_ShowWithoutActivating);
  progress->setWindowTitle(QStringLiteral("Vantrel"));
  progress->setCancelButtonText(QStringLiteral("Cancel"));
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

int RunProgressValue(std::uint64_t done, std::uint64_t total) {
  if (total == 0) return 1000;
  return static_cast<int>(static_cast<double>(done) * 1000.0 / static_cast<double>(total));
}

}  // namespace vantrel
