/*
 * Shows a blocking message box, or hands it to one process-wide hook; setting an empty hook brings
 * the box back.
 */
#include "app/MessageBox.h"

#include <QMessageBox>

namespace vantrel {

namespace {
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void ShowMessageBox(QWidget* parent, MessageIcon icon, const QString& text) {
  if (Hook()) {
    Hook()(parent, icon, text);
    return;
  }
  // Any icon other than kWarning shows as critical.
  QMessageBox box(icon == MessageIcon::kWarning ? QMessageBox::Warning : QMessageBox::Critical,
                  QStringLiteral("Vantrel"), text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace vantrel
