/*
 * Shows the timeouts in text boxes and takes them back on OK, refusing the whole set if one box is
 * bad.
 */
#include "app/TimeoutsDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/DataExchange.h"
#include "app/Numbers.h"

namespace vantrel {

TimeoutsDialog::TimeoutsDialog(const Timeouts& values, QWidget* parent)
    : QDialog(parent), values_(values) {
  ApplyWindowStyle(this, res::IDD_TIMEOUTS);
  ui_ = BuildDialog(res::TimeoutsTemplate(), this);
  connect(ui_.control<QPushButton>(res::IDOK), &QPushButton::clicked, this,
          &TimeoutsDialog::accept);
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    box(res::TimeoutControlId(i))->setText(QString::number(values_.At(i)));
}

QLineEdit* TimeoutsDialog::box(int id) const { return ui_.control<QLineEdit>(id); }

void TimeoutsDialog::accept() {
  // The boxes are read into a copy, so a bad one leaves values_ as it was, even when earlier boxes
  // were good: 50 in the first and 2 in the second changes nothing and keeps the dialog open.
  Timeouts read = values_;
  for (std::size_t i = 0; i < Timeouts::kCount; ++i) {
    QLineEdit* b = box(res::TimeoutControlId(i));
    const auto v = ParseInteger(b->text().toStdString());
    if (!v) {
      FailField(this, b, exchange::kNotInteger);
      return;
    }
    // The setter refuses a value outside 3..10000 and keeps the old one.
    if (read.Set(i, *v)) {
      FailField(this, b, exchange::NotInRange(Timeouts::kMin, Timeouts::kMax));
      return;
    }
  }
  values_ = read;
  QDialog::accept();
}

}  // namespace vantrel
