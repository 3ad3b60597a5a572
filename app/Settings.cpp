/*
 * Keeps window places, the save folder and the log language in QSettings under fixed keys.
 * WindowPlaces restores both windows when built and watches for the Log window being shown, which
 * Save then consults. The free functions each open the settings anew, so they need no shared
 * object.
 */
#include "app/Settings.h"

#include <QEvent>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

namespace vantrel {

namespace {

const QString kMainGeometry = QStringLiteral("MainWindow/geometry");
const QString kLogGeometry = QStringLiteral("LogWindow/geometry");
const QString kSaveFolder = QStringLiteral("LogWindow/saveFolder");
const QString kLanguage = QStringLiteral("LogWindow/language");

}  // namespace

// restoreGeometry keeps a window on a screen that exists now, and a fixed size stays fixed.
WindowPlaces::WindowPlaces(QWidget& mainWindow, QWidget& logWindow)
    : main_(mainWindow), log_(logWindow) {
  const QSettings settings;
  main_.restoreGeometry(settings.value(kMainGeometry).toByteArray());
  log_.restoreGeometry(settings.value(kLogGeometry).toByteArray());
  log_.installEventFilter(this);
}

void WindowPlaces::Save() {
  QSettings settings;
  settings.setValue(kMainGeometry, main_.saveGeometry());
  // A Log window never shown keeps the place stored earlier; isVisible covers one that was already
  // on screen before the filter was installed.
  if (logShown_ || log_.isVisible()) settings.setValue(kLogGeometry, log_.saveGeometry());
}

bool WindowPlaces::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &log_ && event->type() == QEvent::Show) logShown_ = true;
  return QObject::eventFilter(watched, event);
}

QString LastSaveFolder() {
  const QString folder = QSettings().value(kSaveFolder).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberSaveFolderOf(const QString& filePath) {
  QSettings().setValue(kSaveFolder, QFileInfo(filePath).absolutePath());
}

bool LogInEnglish() { return QSettings().value(kLanguage).toString() == QStringLiteral("english"); }

std::optional<QString> RememberLogInEnglish(bool english) {
  QSettings settings;
  settings.setValue(kLanguage, english ? QStringLiteral("english") : QStringLiteral("russian"));
  // QSettings writes late by itself; sync forces the write now, so that status tells of this
  // value's failure.
  settings.sync();
  if (settings.status() == QSettings::NoError) return std::nullopt;
  return settings.fileName();
}

}  // namespace vantrel
