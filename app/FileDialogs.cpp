/*
 * Sets up a Qt file dialog for saving or for opening, then passes it to one helper that applies
 * the filters, starts in the remembered folder if there is one, and blocks until the user closes
 * it.
 */
#include "app/FileDialogs.h"

#include <QFileDialog>

#include "app/Settings.h"

namespace vantrel {

namespace {

QString Ask(QFileDialog& dialog, const QStringList& filters) {
  dialog.setNameFilters(filters);
  if (const QString folder = LastSaveFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  // Both callers use a file mode that selects a single file, so the first entry is the answer.
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString AskSavePath(QWidget* parent, const QString& name, const QStringList& filters,
                    const QString& suffix) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(suffix);
  dialog.selectFile(name);
  return Ask(dialog, filters);
}

QString AskOpenPath(QWidget* parent, const QStringList& filters) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Ask(dialog, filters);
}

}  // namespace vantrel
