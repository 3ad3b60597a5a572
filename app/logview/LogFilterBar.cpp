/*
 * Builds a row of five checkable buttons, one for each kind of line, and turns their checked
 * states into a bit mask. A click or a call of setMask() that changes the mask ends in
 * maskChanged, which Attach() carries to a text view. The buttons themselves are the only store of
 * the mask: mask() reads them afresh on each call. The table and toggles_ share one index, so
 * entry i describes button i.
 */
#include "app/logview/LogFilterBar.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "app/logview/LogTextView.h"

namespace vantrel {

namespace {
using logview::KindBit;

struct ToggleInfo {
  LineKind kind;
  const char* name;
  const char* text;
  const char* tip;
};
constexpr ToggleInfo kToggles[5] = {
    {LineKind::kA0, "filterA0", "A0", "Lines of the controller A0"},
    {LineKind::kA1, "filterA1", "A1", "Lines of the cabin drive A1"},
    {LineKind::kA2, "filterA2", "A2", "Lines of the doors A2"},
    {LineKind::kStep, "filterSteps", "Steps", "Step markers"},
    {LineKind::kEvent, "filterEvents", "Passengers", "Passenger and call lines"},
};
}  // namespace

LogFilterBar::LogFilterBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(kToggles[i].name));
    b->setText(tr(kToggles[i].text));
    b->setToolTip(tr(kToggles[i].tip));
    b->setCheckable(true);
    b->setChecked(true);
    b->setFocusPolicy(Qt::TabFocus);
    // Connected after setChecked(true), so building the bar emits nothing and mask() never meets a
    // button not yet made.
    connect(b, &QToolButton::toggled, this, [this] { emit maskChanged(mask()); });
    layout->addWidget(b);
    toggles_[i] = b;
    // The automata's toggles and the others stand in two groups, so a host can put its own
    // buttons between them.
    if (i == 2) layout->addStretch(1);
  }
}

QToolButton* LogFilterBar::toggle(LineKind kind) const {
  for (int i = 0; i < 5; ++i)
    if (kToggles[i].kind == kind) return toggles_[i];
  return nullptr;
}

logview::KindMask LogFilterBar::mask() const {
  logview::KindMask m = 0;
  for (int i = 0; i < 5; ++i)
    if (toggles_[i]->isChecked()) m |= KindBit(kToggles[i].kind);
  return m;
}

void LogFilterBar::setMask(logview::KindMask mask) {
  const logview::KindMask before = this->mask();
  for (int i = 0; i < 5; ++i) {
    // Holds back each button's own signal, so a change of several buttons gives one maskChanged
    // and not a string of half-set masks.
    const QSignalBlocker block(toggles_[i]);
    toggles_[i]->setChecked((mask & KindBit(kToggles[i].kind)) != 0);
  }
  // Read back from the buttons, so bits that belong to no button are ignored.
  if (this->mask() != before) emit maskChanged(this->mask());
}

void LogFilterBar::Attach(LogTextView* view) {
  view->setKindMask(mask());
  connect(this, &LogFilterBar::maskChanged, view, &LogTextView::setKindMask);
}

}  // namespace vantrel
