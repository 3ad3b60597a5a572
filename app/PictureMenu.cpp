/*
 * Adds a save item to the given menu and writes the picture widget to a PNG file. The item asks
 * for a path, then SavePicture draws the widget into image bytes in memory and hands them on to be
 * written, with the window as the host for messages.
 */
#include "app/PictureMenu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "app/FileDialogs.h"
#include "app/insight/ExportFile.h"

namespace vantrel {

PictureMenu::PictureMenu(QMenu* view, QWidget* window, QWidget* picture)
    : QObject(window), window_(window), picture_(picture) {
  save_ = new QAction(tr("Save &picture..."), this);
  save_->setObjectName(QStringLiteral("savePicture"));
  connect(save_, &QAction::triggered, this, &PictureMenu::ChooseFileAndSave);
  view->addAction(save_);
}

bool PictureMenu::SavePicture(const QString& path) {
  const QByteArray bytes = insight::PngBytes(
      picture_->size(), [this](QPainter& painter) { painter.drawPixmap(0, 0, picture_->grab()); });
  return insight::SaveExport(window_, path, bytes, tr("The picture"));
}

void PictureMenu::ChooseFileAndSave() {
  const QString path =
      AskSavePath(window_, QStringLiteral("shaft.png"),
                  {tr("PNG pictures (*.png)"), tr("All files (*)")}, QStringLiteral("png"));
  // With an empty path nothing is drawn or written.
  if (!path.isEmpty()) SavePicture(path);
}

}  // namespace vantrel
