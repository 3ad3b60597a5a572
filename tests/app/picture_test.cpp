// View > "Save picture...": the shaft picture as a PNG file of its size, named in the main
// window's note, and a failed save that shows the error and leaves no file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/PictureMenu.h"
#include "app/insight/ExportFile.h"

namespace vantrel::test {
namespace {

using PictureTest = MainWindowTest;

// Saves through the menu's own SavePicture and reads the file back, so the PNG is compared with
// what the shaft widget draws at that moment.
TEST_F(PictureTest, SavesTheShaftPictureAsPng) {
  auto* menu = window->findChild<PictureMenu*>();
  ASSERT_NE(menu, nullptr);
  // The item is in the View menu.
  bool inView = false;
  for (QAction* m : window->findChild<QMenuBar*>()->actions())
    if (m->menu() && m->menu()->actions().contains(menu->savePictureAction())) inView = true;
  EXPECT_TRUE(inView);

  AddPassenger(0, 3);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("shaft.png"));
  ASSERT_TRUE(menu->SavePicture(path));
  const QImage image(path);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(398, 430));
  // Both images are brought to RGB32 first, because QImage holds two images of different formats
  // unequal even where their pixels agree.
  EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
            window->findChild<QWidget*>(QStringLiteral("id60000"))
                ->grab()
                .toImage()
                .convertToFormat(QImage::Format_RGB32));
  QLabel* note = insight::SavedNote(window.get());
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), QStringLiteral("Saved ") + path);
}

TEST_F(PictureTest, AFailedSaveShowsTheErrorAndLeavesNoFile) {
  auto* menu = window->findChild<PictureMenu*>();
  ASSERT_NE(menu, nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folder "missing" is never created, so the file cannot be opened for writing.
  const QString path = dir.filePath(QStringLiteral("missing/shaft.png"));
  QString text;
  QTimer poll;
  poll.setInterval(10);
  // SavePicture does not return while its modal error box is up, so the box has to be read and
  // closed from inside its event loop. The timer therefore starts before the call; ticks that find
  // no message box do nothing.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  poll.start();
  EXPECT_FALSE(menu->SavePicture(path));
  EXPECT_TRUE(text.contains(path)) << text.toStdString();
  EXPECT_EQ(insight::SavedNote(window.get()), nullptr);
  // An empty listing also shows that the failed save did not create the folder "missing" on its
  // way.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace vantrel::test
