// The Log view's index of the protocol's lines: built incrementally as the protocol grows,
// it keeps one checkpoint per block of lines (the block's start offset, its per-kind line
// counts and the nested automaton open at its start), never a copy of the text. A line's
// exact position and kind are found by scanning forward from its block's checkpoint.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "protocol/LineKinds.h"

namespace vantrel::logview {

// The filters show or hide lines by kind (protocol/LineKinds.h); kOther lines (none of the
// known families) are never hidden.
using KindMask = unsigned;
constexpr KindMask KindBit(LineKind k) { return 1u << static_cast<unsigned>(k); }
// Every kind a user can toggle, all on.
inline constexpr KindMask kAllKinds = KindBit(LineKind::kA0) | KindBit(LineKind::kA1) |
                                      KindBit(LineKind::kA2) | KindBit(LineKind::kStep) |
                                      KindBit(LineKind::kEvent);

class LineIndex {
 public:
  static constexpr std::size_t kBlockLines = 64;

  struct Line {
    std::size_t begin = 0;  // first byte
    std::size_t end = 0;    // one past the last byte before the line end
    std::size_t next = 0;   // one past the line end: the next line's begin
    LineKind kind = LineKind::kOther;
  };

  // Forgets everything indexed.
  void Reset();
  // Indexes text[IndexedBytes(), text.size()). The bytes already indexed must be unchanged.
  // A last line without a line end is indexed too and re-read by the next Extend.
  void Extend(std::string_view text);
  // Forgets what was indexed from byte `bytes` on (the text went back to an earlier length): the
  // lines before stay indexed and the next Extend goes on from there. MaxLineLength() stays an
  // upper bound then.
  void Truncate(std::size_t bytes);

  std::size_t IndexedBytes() const { return indexedBytes_; }
  std::size_t LineCount() const { return lineCount_; }
  // Length in bytes of the longest line (without its line end), over all kinds.
  std::size_t MaxLineLength() const { return maxLineLength_; }
  // Memory held by the index, for the benchmarks.
  std::size_t MemoryBytes() const;

  // Line n < LineCount() of the indexed text.
  Line LineAt(std::string_view text, std::size_t n) const;
  // The line holding byte offset `offset` (the last line for offsets at or past the end).
  std::size_t LineOfOffset(std::string_view text, std::size_t offset) const;

  // The kinds shown; rows count only the lines of shown kinds (and kOther lines).
  void SetMask(KindMask mask);
  KindMask Mask() const { return mask_; }
  bool Shows(LineKind k) const { return k == LineKind::kOther || (mask_ & KindBit(k)) != 0; }
  bool FiltersNothing() const { return (mask_ & kAllKinds) == kAllKinds; }
  std::size_t RowCount() const;
  // The line shown in row r < RowCount().
  std::size_t LineOfRow(std::string_view text, std::size_t row) const;
  // The number of shown lines before line n: line n's row when it is shown, otherwise the
  // row of the next shown line.
  std::size_t RowOfLine(std::string_view text, std::size_t line) const;

  // Walks the lines forward from line `first`, in order, with their kinds.
  class Walker {
   public:
    Walker(const LineIndex& index, std::string_view text, std::size_t first);
    bool AtEnd() const { return line_ >= index_->lineCount_; }
    std::size_t LineNumber() const { return line_; }
    const Line& Current() const { return current_; }
    void Advance();
    // Advances to the next line of a shown kind (or the end), starting with the current one.
    void SkipHidden();

   private:
    void Read();
    const LineIndex* index_;
    std::string_view text_;
    std::size_t line_;
    NestedState nested_ = 0;
    Line current_;
  };

 private:
  struct Block {
    std::uint64_t offset = 0;
    std::uint8_t counts[kKindCount] = {};
    NestedState nested = 0;
  };
  std::size_t ShownIn(const Block& b) const;
  // The state before the last line when that line has no line end yet.
  struct OpenTail {
    bool open = false;
    LineKind kind = LineKind::kOther;
    std::size_t begin = 0;
    std::size_t maxLineLength = 0;
    NestedState nested = 0;
  };
  void AddLine(std::size_t begin, std::size_t end, LineKind kind, NestedState nestedBefore);
  void DropOpenTail();

  // In blocks of their own, not arrays that double: growing never copies what is indexed, so
  // reading gigabytes a slice at a time never stops for a copy of hundreds of megabytes.
  std::deque<Block> blocks_;
  // Shown lines before each block, for the current mask.
  std::deque<std::uint64_t> rowsBefore_;
  std::size_t lineCount_ = 0;
  std::size_t indexedBytes_ = 0;
  std::size_t maxLineLength_ = 0;
  NestedState nested_ = 0;
  KindMask mask_ = kAllKinds;
  OpenTail tail_;
};

}  // namespace vantrel::logview
