// The "Human properties" dialog: entering a new passenger, and viewing a waiting one.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "app/DialogBuilder.h"
#include "model/Human.h"

class QLineEdit;

namespace vantrel {

class HumanPropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaxNameChars = 20;

  explicit HumanPropertiesDialog(QWidget* parent = nullptr);

  // The passenger's values into the dialog's fields and boxes, and back from the fields.
  void CopyToDialog(const Human& h);
  void CopyFromDialog(Human& h) const;

  // false: fields to boxes. true: boxes to fields in the exchange order; stops at the first
  // box that does not hold a valid value, with its message and the focus on it.
  bool UpdateData(bool save);

  QLineEdit* box(int id) const;

  // The fields, in exchange order (the name is code page 1251 bytes).
  std::uint8_t currentFloor = 0;
  std::string name;
  std::uint32_t enterModelAt = 0;
  std::uint8_t targetFloor = 0;
  std::uint32_t waitFor = 0;

 public slots:
  void accept() override;

 protected:
  // The name box takes the focus with its text selected, so typing replaces the offered name.
  void showEvent(QShowEvent* event) override;

 private:
  bool ReadFloor(int id, std::uint8_t& field);
  bool ReadUnsigned(int id, std::uint32_t& field);

  BuiltDialog ui_;
};

}  // namespace vantrel
