// Message boxes: caption "Vantrel", an OK button and a warning or error icon.
#pragma once

#include <QString>
#include <functional>

#include "model/Display.h"

class QWidget;

namespace vantrel {

void ShowMessageBox(QWidget* parent, MessageIcon icon, const QString& text);

// For tests: while set, boxes are handed to the hook instead of being shown.
using MessageBoxHook = std::function<void(QWidget* parent, MessageIcon icon, const QString& text)>;
void SetMessageBoxHook(MessageBoxHook hook);

}  // namespace vantrel
