// The file dialogs of the program's Save and Open commands. They start in the folder of the
// last save, and return the chosen path, or an empty string when the user cancels.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel {

// Asks for a file to save to, offering `name` with `suffix` added when the user types none.
QString AskSavePath(QWidget* parent, const QString& name, const QStringList& filters,
                    const QString& suffix);
// Asks for an existing file to open.
QString AskOpenPath(QWidget* parent, const QStringList& filters);

}  // namespace vantrel
