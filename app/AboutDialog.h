// The About box: the icon, the name and version, OK.
#pragma once

#include <QDialog>

#include "app/DialogBuilder.h"

namespace vantrel {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

 private:
  BuiltDialog ui_;
};

}  // namespace vantrel
