// What the program remembers between runs, in its QSettings (organisation and application
// "Vantrel"): where the main window stood, where the Log window stood and its size, the folder
// of the last saved protocol, and the language the Log window shows the protocol in.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace vantrel {

// Puts the two windows where they stood when the program last ended, and writes their places
// back on Save. The Log window's place is written only once it has been shown in this run.
class WindowPlaces : public QObject {
 public:
  WindowPlaces(QWidget& mainWindow, QWidget& logWindow);
  void Save();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& main_;
  QWidget& log_;
  bool logShown_ = false;
};

// The folder of the last saved protocol, or an empty string when there is none or it is gone.
QString LastSaveFolder();
// Remembers the folder of a saved file.
void RememberSaveFolderOf(const QString& filePath);

// Whether the Log window shows the protocol in English; Russian until English is chosen.
bool LogInEnglish();
// Remembers the Log window's language; returns the settings file when it cannot be written.
std::optional<QString> RememberLogInEnglish(bool english);

}  // namespace vantrel
