// Habits of the program's tool windows (States, Statistics, History): Escape closes them, and
// each keeps its place and size across close and reopen and across runs of the program, in the
// program's QSettings under "<key>/geometry".
#pragma once

#include <QString>

class QWidget;

namespace vantrel {

// From now on the window is put where it last stood whenever it is shown, and where it stands is
// remembered as it moves or is resized.
void KeepWindowPlace(QWidget* window, const QString& key);
// Escape closes the window, wherever the focus is in it.
void CloseOnEscape(QWidget* window);
// Shows the window in front of the others, with the keyboard.
void ShowInFront(QWidget* window);

}  // namespace vantrel
