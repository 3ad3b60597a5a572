// Sessions on disk: what the user did, written as a scenario vantrel-run can run, and read back
// checked whole before anything of it runs.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/Command.h"
#include "session/Session.h"

class QDateTime;
class QSocketNotifier;

namespace vantrel {

// The session file's text (UTF-8): comment lines with the program's version and the date, then
// the session's lines up to the moment shown (beginning with `seed S` when the session began
// with the window's own seed). *altered counts names that could not be written exactly.
std::string SessionText(const session::Session& session, const QDateTime& when,
                        std::size_t* altered = nullptr);

// Reads a session file's text without ever blocking the event loop. A regular file is read at
// once; anything else (a FIFO, a device) is opened without waiting for a writer and read as
// its bytes come, from the event loop. The reading stops at the read that brings the first NUL
// byte, since such a text is refused at that line anyway (and /dev/zero has no end).
class SessionFileReader : public QObject {
  Q_OBJECT
 public:
  explicit SessionFileReader(QString path, QObject* parent = nullptr);
  ~SessionFileReader() override;

  // Opens the file and reads what can be read now: true when the reading is over (the text or
  // the error is ready), false when it waits for more bytes; `finished` follows then.
  bool Start();
  bool over() const { return over_; }
  const QString& path() const { return path_; }
  std::string TakeText() { return std::move(text_); }
  // What went wrong, as a message naming the file: it could not be opened or read.
  const std::optional<QString>& error() const { return error_; }

 signals:
  void finished();

 private:
  // Reads until the end, a NUL, or no more bytes for now; true when the reading is over.
  bool ReadAvailable();
  void End();

  QString path_;
  int fd_ = -1;
  std::string text_;
  std::optional<QString> error_;
  QSocketNotifier* notifier_ = nullptr;
  bool over_ = false;
};

// The whole session file read and checked: its text, or what went wrong as a message naming
// the file (unreadable, or the runner's "line N: WHAT").
struct ReadSession {
  std::string text;
  std::optional<QString> error;
};
// Checks a text that was read; an error already found is kept.
ReadSession CheckSessionText(const QString& path, std::string text, std::optional<QString> error);

}  // namespace vantrel
