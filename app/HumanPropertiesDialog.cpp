/*
 * Moves a passenger's values between a Human, the dialog's public fields and its text boxes.
 * CopyToDialog fills fields and boxes together, while OK reads the boxes into the fields through
 * UpdateData, after which the caller fetches them with CopyFromDialog. The fields are thus the
 * middle station, and text typed in a box does not reach them before that read.
 */
#include "app/HumanPropertiesDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "app/DataExchange.h"
#include "app/Numbers.h"
#include "protocol/Cp1251.h"

namespace vantrel {

HumanPropertiesDialog::HumanPropertiesDialog(QWidget* parent) : QDialog(parent) {
  ApplyWindowStyle(this, res::IDD_HUMAN);
  ui_ = BuildDialog(res::HumanTemplate(), this);
  box(res::IDC_NAME)->setMaxLength(kMaxNameChars);
  connect(ui_.control<QPushButton>(res::IDOK), &QPushButton::clicked, this,
          &HumanPropertiesDialog::accept);
  connect(ui_.control<QPushButton>(res::IDCANCEL), &QPushButton::clicked, this,
          &HumanPropertiesDialog::reject);
  UpdateData(false);
}

QLineEdit* HumanPropertiesDialog::box(int id) const { return ui_.control<QLineEdit>(id); }

void HumanPropertiesDialog::CopyToDialog(const Human& h) {
  name = h.name;
  currentFloor = h.currentFloor;
  targetFloor = h.targetFloor;
  waitFor = h.waitFor;
  enterModelAt = h.enterModelAt;
  UpdateData(false);
}

// Takes the fields as they stand, not the text in the boxes, so it belongs after an accepted
// dialog. Members of h not named here keep their values.
void HumanPropertiesDialog::CopyFromDialog(Human& h) const {
  h.name = name;
  h.currentFloor = currentFloor;
  h.targetFloor = targetFloor;
  h.waitFor = waitFor;
  h.enterModelAt = enterModelAt;
}

bool HumanPropertiesDialog::ReadFloor(int id, std::uint8_t& field) {
  QLineEdit* b = box(id);
  const auto v = ParseInteger(b->text().toStdString());
  if (!v) {
    FailField(this, b, exchange::kNotInteger);
    return false;
  }
  // Two checks give two messages: 300 is refused as outside 0 to 255, while a value that fits the
  // byte but exceeds kTopFloor is answered with the floor range. Both come before the cast, which
  // would otherwise wrap 300 to 44.
  if (*v < 0 || *v > 255) {
    FailField(this, b, exchange::NotInRange(0, 255));
    return false;
  }
  if (*v > kTopFloor) {
    FailField(this, b, exchange::NotInRange(kBottomFloor, kTopFloor));
    return false;
  }
  field = static_cast<std::uint8_t>(*v);
  return true;
}

bool HumanPropertiesDialog::ReadUnsigned(int id, std::uint32_t& field) {
  QLineEdit* b = box(id);
  const auto v = ParseUnsigned(b->text().toStdString());
  if (!v) {
    FailField(this, b, exchange::kNotUnsigned);
    return false;
  }
  field = *v;
  return true;
}

bool HumanPropertiesDialog::UpdateData(bool save) {
  if (!save) {
    SetBoxText(box(res::IDC_CURRENT_FLOOR), QString::number(currentFloor));
    SetBoxText(box(res::IDC_NAME), QString::fromStdString(Cp1251ToUtf8(name)));
    SetBoxText(box(res::IDC_ENTER_AT), QString::number(enterModelAt));
    SetBoxText(box(res::IDC_TARGET_FLOOR), QString::number(targetFloor));
    SetBoxText(box(res::IDC_WAIT_FOR), QString::number(waitFor));
    return true;
  }
  // Each field is stored as soon as its box passes, so a failure further down leaves the earlier
  // fields already changed.
  if (!ReadFloor(res::IDC_CURRENT_FLOOR, currentFloor)) return false;
  // The name is kept in code page 1251; characters it has no byte for become '?'.
  QLineEdit* nameBox = box(res::IDC_NAME);
  std::string bytes = NameFromUtf8(nameBox->text().toStdString());
  // The limit counts code page 1251 bytes, so it is tested after the conversion; a name that is
  // too long leaves the field as it was.
  if (bytes.size() > kMaxNameChars) {
    FailField(this, nameBox, exchange::TooLong(kMaxNameChars));
    return false;
  }
  name = std::move(bytes);
  if (!ReadUnsigned(res::IDC_ENTER_AT, enterModelAt)) return false;
  if (!ReadFloor(res::IDC_TARGET_FLOOR, targetFloor)) return false;
  return ReadUnsigned(res::IDC_WAIT_FOR, waitFor);
}

void HumanPropertiesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  QLineEdit* name = box(res::IDC_NAME);
  name->setFocus(Qt::OtherFocusReason);
  name->selectAll();
}

void HumanPropertiesDialog::accept() {
  if (UpdateData(true)) QDialog::accept();
}

}  // namespace vantrel
