// The "Timeouts tuning" dialog: eleven boxes, each 3..10000, read all at once on OK.
#pragma once

#include <QDialog>

#include "app/DialogBuilder.h"
#include "automata/Timeouts.h"

class QLineEdit;

namespace vantrel {

class TimeoutsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TimeoutsDialog(const Timeouts& values, QWidget* parent = nullptr);

  // The values in force: those given, or after an accepted OK those read from the boxes.
  const Timeouts& values() const { return values_; }
  QLineEdit* box(int id) const;

 public slots:
  void accept() override;

 private:
  Timeouts values_;
  BuiltDialog ui_;
};

}  // namespace vantrel
