// Points the user's configuration, data, cache and state folders at a temporary folder for the
// whole test process, so that no test writes the user's own files: Qt's file dialog keeps its
// state in QtProject.conf, the program its window places. Called before the QApplication is made.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace vantrel::test {

inline const QTemporaryDir& UseTemporaryUserFolders() {
  static QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "cannot make a temporary folder for the user's settings\n");
    std::abort();
  }
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"XDG_CONFIG_HOME", "config"},
                 {"XDG_DATA_HOME", "data"},
                 {"XDG_CACHE_HOME", "cache"},
                 {"XDG_STATE_HOME", "state"}};
  for (const auto& f : folders) {
    const QString path = dir.filePath(QString::fromLatin1(f.folder));
    QDir().mkpath(path);
    qputenv(f.variable, QFile::encodeName(path));
  }
  return dir;
}

}  // namespace vantrel::test
