/*
 * Words the range and length messages for refused dialog input, returns the user to the refused
 * box, and turns a template's style bits into window flags and a title.
 */
#include "app/DataExchange.h"

#include <QLineEdit>

#include "app/DialogBuilder.h"
#include "app/MessageBox.h"

namespace vantrel {

QString exchange::NotInRange(long long min, long long max) {
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

QString exchange::TooLong(int maxChars) {
  return QStringLiteral("Please enter no more than %1 characters.").arg(maxChars);
}

void FailField(QWidget* dialog, QLineEdit* box, const QString& message) {
  ShowMessageBox(dialog, MessageIcon::kWarning, message);
  box->setFocus(Qt::OtherFocusReason);
  box->selectAll();
}

void SetBoxText(QLineEdit* box, const QString& text) {
  if (box->text() != text) box->setText(text);
}

void ApplyWindowStyle(QWidget* window, int templateId) {
  const res::DialogTemplate* t = nullptr;
  for (const res::DialogTemplate* d : res::AllTemplates())
    if (d->id == templateId) t = d;
  // An id that matches no template leaves the window as it was.
  if (!t) return;
  Qt::WindowFlags flags = (t->style & res::kToolWindow) ? Qt::Tool : Qt::Dialog;
  if (!window->parentWidget() && !(t->style & res::kToolWindow)) flags = Qt::Window;
  // CustomizeWindowHint drops the default title bar buttons, so only those added below appear.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (t->style & res::kSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t->style & res::kMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  // Qt hides a visible window when its flags change, so this belongs before show().
  window->setWindowFlags(flags);
  window->setWindowTitle(ToQString(t->caption));
}

}  // namespace vantrel
