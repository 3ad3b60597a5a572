// Search in the English rendering of the protocol. Nothing is translated ahead: the lines are
// translated block by block into a reused buffer and searched there, several blocks at once on
// worker threads, and the search stops at the first block that holds a match.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "app/logview/ByteFinder.h"
#include "app/logview/LineIndex.h"

namespace vantrel::logview {

// A place in the English text: a line of the protocol and a column (byte) of its English form.
struct TextPlace {
  std::size_t line = 0;
  std::size_t column = 0;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
  friend auto operator<=>(const TextPlace&, const TextPlace&) = default;
};

// The start of the first match in the shown lines (by the index's mask) that starts at or
// after `from` and before `to`. `finder` holds the pattern in the protocol's code page.
std::optional<TextPlace> FindEnglishForward(std::string_view text, const LineIndex& index,
                                            const ByteFinder& finder, TextPlace from, TextPlace to);
// The start of the last match in the shown lines that starts before `before` and at or after
// `lowest`.
std::optional<TextPlace> FindEnglishBackward(std::string_view text, const LineIndex& index,
                                             const ByteFinder& finder, TextPlace before,
                                             TextPlace lowest);

}  // namespace vantrel::logview
