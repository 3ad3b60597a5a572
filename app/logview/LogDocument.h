// The Log view's document: the protocol's text as of the last refresh, without any widget. It
// keeps no copy of the text: it indexes the protocol's lines as they grow (LineIndex), keeps
// showing text a clear has moved aside until the next refresh, and answers what the view asks
// of the text: its lines and rows under the filters, the text of a selection, and matches.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/logview/LineIndex.h"
#include "protocol/ProtocolWatch.h"

namespace vantrel {

class LogDocument {
 public:
  // A place in the text: a line of the protocol (counting hidden ones) and a column in it.
  // {LineCount(), 0} is the very end, past the last line end (where select-all runs to).
  struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };
  enum class FindResult { kFound, kWrapped, kNotFound, kNotInCodePage };
  struct Match {
    FindResult result = FindResult::kNotFound;
    Position start, end;  // the match, when found
  };

  // The protocol shown, through its watch; a pointer, never a copy. Given a modifiable watch, the
  // document has it keep cleared text aside (ProtocolWatch::SetRetainCleared) so that after a
  // model reset the old text stays readable until the next refresh, and releases it at that
  // refresh. Given a read-only one, text cleared before a refresh is gone and the document
  // becomes empty.
  void SetProtocol(ProtocolWatch* watch);
  void SetProtocol(const ProtocolWatch* watch);
  // Takes in the protocol as it is now; returns true when its text was replaced (cleared or
  // another protocol), false when lines were only added.
  bool Refresh() { return Refresh(SIZE_MAX); }
  // The same, reading at most about maxBytes more of the text (to a line end): the rest is
  // shown by later refreshes, until CaughtUp().
  bool Refresh(std::size_t maxBytes);
  // The last refresh showed the whole protocol as it is now.
  bool CaughtUp() const;
  // Bytes shown, and bytes the protocol holds.
  std::size_t ShownBytes() const { return shownBytes_; }
  std::size_t ProtocolBytes() const { return watch_ ? watch_->protocol().Size() : 0; }
  // Shows nothing until the next refresh.
  void Clear();
  // Empties the document when the text of the last refresh is gone (a second clear before a
  // refresh, or no retaining); returns true when it did.
  bool DropLostText();

  // The bytes of the last refresh: the protocol's, or what a clear moved aside. Empty when they
  // are gone.
  std::string_view Text() const;
  const logview::LineIndex& index() const { return index_; }

  // Lines read in English: each translated only when it is asked for (shown, measured, copied
  // or searched), never the whole text at once. Columns count bytes of the line as read.
  void SetEnglish(bool english) { english_ = english; }
  bool english() const { return english_; }
  // The text of a line as read (its Russian bytes, or their English in the protocol's code
  // page), without its line end; valid until the next call.
  std::string_view LineText(const logview::LineIndex::Line& line) const;
  // At least the length of the longest line as read.
  std::size_t MaxLineLength() const;

  // The text shown, decoded, with the protocol's line ends; with filters on, the lines shown.
  QString ShownText() const;
  // Rows shown (after the filters) and all lines of the last refresh.
  std::size_t RowCount() const;
  std::size_t LineCount() const;
  // The decoded text of the shown row `row`, without its line end.
  QString RowText(std::size_t row) const;
  std::size_t LineLength(std::size_t line) const;
  std::size_t OffsetOf(Position pos) const;
  Position PositionOf(std::size_t offset) const;

  // Line filters: which kinds of lines are shown and searched. Returns the row at which the
  // line that stood at `topRow` now stands.
  std::size_t SetKindMask(logview::KindMask mask, std::size_t topRow);
  // The position itself when its line is shown, else the start of the next line shown (or the
  // end of the last one).
  Position Shown(Position p) const;

  // The text from one position to the other, decoded, lines hidden by the filters left out.
  QString SelectedText(Position a, Position b) const;
  // Everything shown: from the first shown line's start to the end of the text.
  std::pair<Position, Position> All() const;
  // The next (or previous) match of `pattern` from the selection [from, to), ignoring case in
  // both alphabets, in shown lines only; after the end (start) it wraps round once.
  Match Find(const QString& pattern, bool forward, Position from, Position to) const;

 private:
  Match FindEnglish(const QString& pattern, bool forward, Position from, Position to) const;

  const ProtocolWatch* watch_ = nullptr;
  // Whether the protocol was shortened below the text shown since the last refresh.
  bool ShortenedBelowShown() const;
  ProtocolWatch* retaining_ = nullptr;  // the same watch when cleared text may be kept
  std::uint64_t generation_ = 0;
  std::uint64_t shortenings_ = 0;  // the protocol's count at the last refresh
  std::size_t shownBytes_ = 0;
  logview::LineIndex index_;
  bool english_ = false;
  mutable std::string englishLine_;
};

}  // namespace vantrel
