// English rendering of protocol lines. A line is recognised by its message's fixed parts; its
// numbers, event name and passenger name are carried over exactly as they stand. A line of
// no known message is left as it is. Everything works one line at a time, so a caller
// translates only the lines it shows or searches.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "protocol/Cp1251.h"
#include "protocol/MessagesEnglish.h"

namespace vantrel {

// What a line was recognised as: its leading spaces, the message (an index of
// msg::kEnglish) and the placeholder values as they stand in the line.
struct RecognisedLine {
  std::size_t indent = 0;
  std::size_t message = 0;
  std::string_view args[Fmt::kMaxArgs];
};

// `line` is one protocol line without its CR LF. False when it is of no known message.
bool RecogniseLine(std::string_view line, RecognisedLine& out);

// Appends the English of `line` in the protocol's code page: the English text is ASCII, the
// passenger name keeps its bytes. An unknown line is appended as it is.
void AppendEnglishLine(std::string_view line, std::string& out);
// The same as UTF-8.
void AppendEnglishLineUtf8(std::string_view line, std::string& out);

// The most an English line can be longer than its Russian original, in bytes of the
// protocol's code page (characters on screen).
std::size_t MaxEnglishGrowth();

// Translates the complete lines (each ending in CR LF) of `bytes` into UTF-8 lines ending in
// `lineEnd`, appended to `out`, and returns the bytes consumed; a last line without its CR LF
// is left for the next call unless `final` is set.
std::size_t AppendEnglishLinesUtf8(std::string_view bytes, std::string& out,
                                   std::string_view lineEnd, bool final);

// Hands the UTF-8 English of all of `bytes`, lines ending in `lineEnd`, to `write` in order, a
// slice of a few megabytes at a time: the slices, cut at line ends, are translated on several
// threads while earlier ones are written, so the English is never held whole. Stops at the first
// slice `write` refuses and returns false.
bool WriteEnglishUtf8(std::string_view bytes, std::string_view lineEnd,
                      const std::function<bool(std::string_view)>& write);

}  // namespace vantrel
