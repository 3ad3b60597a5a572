// Sessions on disk: what the user did, written as a scenario vantrel-run can run, and read back
// checked whole before anything of it runs.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/History.h"
#include "tools/vantrel-run/ScenarioParser.h"

class QDateTime;

namespace vantrel {

// The session file's text (UTF-8): comment lines with the program's version and the date, then
// `seed S` with the seed the window's random source was given at start-up, then the session's
// lines up to the moment shown. *altered counts names that could not be written exactly.
std::string SessionText(const History& history, std::uint32_t seed, const QDateTime& when,
                        std::size_t* altered = nullptr);

struct ReadSession {
  std::vector<scenario::Command> commands;
  // What went wrong, as a message naming the file: unreadable, or the runner's "line N: WHAT".
  std::optional<QString> error;
};
ReadSession ReadSessionFile(const QString& path);

}  // namespace vantrel
