/*
 * Builds the About box from the resource template and lets its OK button close it as accepted.
 */
#include "app/AboutDialog.h"

#include <QPushButton>

#include "app/DataExchange.h"

namespace vantrel {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  ApplyWindowStyle(this, res::IDD_ABOUTBOX);
  ui_ = BuildDialog(res::AboutTemplate(), this);
  connect(ui_.control<QPushButton>(res::IDOK), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vantrel
