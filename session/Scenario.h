// The scenario language: one command a line, each doing what the user does in the window. The
// one table of command words below serves the reader and the writer; a new command is one more
// row here, its handling in Session, and its test.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/Command.h"

namespace vantrel::session {

class WordReader;

// The most steps a `run until` without `max` runs.
inline constexpr std::uint32_t kRunUntilMost = 1000000;

// One row of the table: the command's word, whether it changes the model (and so cuts the
// history where a goto left it), and how the words after it are read and written.
struct CommandWord {
  std::string_view word;
  Kind kind;
  bool changesModel;
  // Reads the words after the command word into the command; a fault is kept in the reader.
  void (*read)(WordReader& args, Command& c);
  // Appends the words after the command word, each after a blank. Returns false when a word
  // could not be written exactly (a name holding a double quote).
  bool (*write)(const Command& c, std::string& out);
};

// The table, in the order of Kind.
const std::array<CommandWord, kKindCount>& CommandWords();
const CommandWord& WordOf(Kind kind);
inline bool ChangesModel(Kind kind) { return WordOf(kind).changesModel; }

// Reads the commands of text in order, giving each to use (when set) as soon as its line is read.
// Stops at the first bad line and returns "line N: WHAT". A byte order mark at the start is
// skipped. Memory use does not grow with the text: one line's command at a time.
std::optional<std::string> ForEachCommand(std::string_view text,
                                          const std::function<void(const Command&)>& use);

// Reads a scenario's commands one at a time, checking each line as it comes: ForEachCommand for
// a front end that makes commands a slice at a time. The text must outlive the reader.
class ScenarioReader {
 public:
  // keepValues: a rand line's values are kept in its command; else they are only checked.
  explicit ScenarioReader(std::string_view text, bool keepValues = true);
  ~ScenarioReader();
  ScenarioReader(const ScenarioReader&) = delete;
  ScenarioReader& operator=(const ScenarioReader&) = delete;
  // The next command; false at the end, or at a bad line ("line N: WHAT" in error()).
  bool Next(Command& c);
  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Place;
  std::unique_ptr<Place> place_;
  std::optional<std::string> error_;
};

// Checks a whole scenario without keeping its commands; *kinds, when given, tells which kinds of
// command it holds.
std::optional<std::string> Check(std::string_view text, std::bitset<kKindCount>* kinds = nullptr);

struct Parsed {
  std::vector<Command> commands;
  std::optional<std::string> error;  // "line N: WHAT" of the first bad line
};

// Checks and keeps every command (for small scenarios and tests; the runner reads text anew).
Parsed Parse(std::string_view text);

// Appends the command as one scenario line, ending in '\n'. Returns false when a word could not
// be written exactly.
bool WriteCommand(const Command& c, std::string& out);

// A word of the scenario as it is shown in a message: control bytes as \xHH, and cut to 40
// characters with "..." after them.
std::string Shown(std::string_view word);

// A scenario line's word for a passenger's name (code page 1251): bare when it can be, else
// quoted, with a double quote or a backslash in it escaped by a backslash. Every name can be
// written exactly, so it returns true.
bool NameWord(std::string_view cp1251, std::string& out);
// Appends a UTF-8 text as one quoted word, its double quotes and backslashes escaped.
void QuotedWord(std::string_view utf8, std::string& out);

}  // namespace vantrel::session
