// Sessions on disk: what the user did, written as a scenario vantrel-run can run, and read back
// checked whole before anything of it runs.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/Command.h"
#include "session/Session.h"

class QDateTime;

namespace vantrel {

// The session file's text (UTF-8): comment lines with the program's version and the date, then
// the session's lines up to the moment shown (beginning with `seed S` when the session began
// with the window's own seed). *altered counts names that could not be written exactly.
std::string SessionText(const session::Session& session, const QDateTime& when,
                        std::size_t* altered = nullptr);

struct ReadSession {
  std::vector<session::Command> commands;
  // What went wrong, as a message naming the file: unreadable, or the runner's "line N: WHAT".
  std::optional<QString> error;
};
ReadSession ReadSessionFile(const QString& path);

}  // namespace vantrel
