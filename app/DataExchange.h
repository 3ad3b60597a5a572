// Shared pieces of the dialogs' data exchange: the messages for text that is not a valid
// value, and putting the focus back on the offending box.
#pragma once

#include <QString>

class QDialog;
class QLineEdit;
class QWidget;

namespace vantrel {

namespace exchange {
inline const QString kNotUnsigned =
    QStringLiteral("Please enter a whole number from 0 to 4294967295.");
inline const QString kNotInteger = QStringLiteral("Please enter an integer.");
inline const QString kNotReal = QStringLiteral("Please enter a number.");
QString NotInRange(long long min, long long max);  // "Please enter an integer between 3 and 10000."
QString TooLong(int maxChars);                     // "Please enter no more than 20 characters."
}  // namespace exchange

// Shows the message (warning icon), then gives the box the focus with its text selected.
void FailField(QWidget* dialog, QLineEdit* box, const QString& message);

// Sets the box's text only when it differs, so the cursor of an unchanged box stays put.
void SetBoxText(QLineEdit* box, const QString& text);

// Window flags and caption of a template: caption, close box only with a system menu,
// minimise box, tool window.
void ApplyWindowStyle(QWidget* window, int templateId);

}  // namespace vantrel
