// What the windows' exports share: the question for a file name, the atomic save of the bytes
// with an error box when it fails, and the "Saved FILE" note. The tool windows and the main
// window have no status bar, so the note is a transient label laid over the window's bottom-left
// corner for a few seconds; a new save replaces it.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QWidget;

namespace vantrel::insight {

// Asks for a file to save to, offering `name` with `suffix` added when the user types none;
// empty when the user cancels.
using AskPath = std::function<QString(QWidget* parent, const QString& name,
                                      const QStringList& filters, const QString& suffix)>;
// The program's own file dialogs replace the plain Qt one here (and a test's answer, there).
void SetExportPathAsker(AskPath ask);
QString AskExportPath(QWidget* parent, const QString& name, const QStringList& filters,
                      const QString& suffix);

// Asks for the width and height of a picture, offering `initial`; nothing when cancelled.
std::optional<QSize> AskPictureSize(QWidget* parent, QSize initial);

// Saves bytes to path through the atomic save. On success the window shows "Saved FILE";
// on failure an error box names the file and `what` ("The picture"), and any earlier file stays.
bool SaveExport(QWidget* window, const QString& path, const QByteArray& bytes, const QString& what);

// The bytes of a PNG or SVG picture of `size` that `paint` draws into the rectangle (0, 0, size).
QByteArray PngBytes(QSize size, const std::function<void(QPainter&)>& paint);
QByteArray SvgBytes(QSize size, const QString& title, const std::function<void(QPainter&)>& paint);

// The note a save left in this window, or null.
QLabel* SavedNote(QWidget* window);

}  // namespace vantrel::insight
