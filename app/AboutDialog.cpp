#include "app/AboutDialog.h"

#include <QPushButton>

#include "app/DataExchange.h"

namespace vantrel {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  ApplyWindowStyle(this, res::IDD_ABOUTBOX);
  ui_ = BuildDialog(res::AboutTemplate(), this);
  connect(static_cast<QPushButton*>(ui_.Find(res::IDOK)), &QPushButton::clicked, this,
          &QDialog::accept);
}

}  // namespace vantrel
