// The View menu's "Save picture...": the shaft picture as the main window shows it, saved as a
// PNG file of its size. As the main window has no status bar, "Saved FILE" shows for a few
// seconds as a note over the window's bottom-left corner (app/insight/ExportFile.h).
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace vantrel {

class PictureMenu : public QObject {
  Q_OBJECT
 public:
  // The item is added to the end of `view`; `picture` is the shaft view inside `window`.
  PictureMenu(QMenu* view, QWidget* window, QWidget* picture);

  QAction* savePictureAction() const { return save_; }
  // Writes the picture to path as PNG; names the file in the window's note, or shows an error
  // box.
  bool SavePicture(const QString& path);

 private:
  void ChooseFileAndSave();

  QWidget* window_;
  QWidget* picture_;
  QAction* save_;
};

}  // namespace vantrel
