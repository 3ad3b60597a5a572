/*
 * Splits text at line feeds and keeps a summary for each run of 64 lines, so a lookup is a binary
 * search over blocks followed by a short walk inside one. Extend feeds new lines through AddLine;
 * queries start a Walker at a block's checkpoint and repeat the same splitting and classification.
 * The text itself is not stored, so queries must be given the bytes that were indexed. blocks_ and
 * rowsBefore_ grow and shrink together, one entry each per block.
 */
#include "app/logview/LineIndex.h"

#include <algorithm>
#include <cstring>

namespace vantrel::logview {

// Swapping with empty deques gives their storage back. The mask survives, so text indexed next is
// filtered as before.
void LineIndex::Reset() {
  std::deque<Block>().swap(blocks_);
  std::deque<std::uint64_t>().swap(rowsBefore_);
  lineCount_ = 0;
  indexedBytes_ = 0;
  maxLineLength_ = 0;
  nested_ = 0;
  tail_ = OpenTail{};
}

std::size_t LineIndex::MemoryBytes() const {
  return blocks_.size() * sizeof(Block) + rowsBefore_.size() * sizeof(std::uint64_t);
}

std::size_t LineIndex::ShownIn(const Block& b) const {
  std::size_t n = 0;
  for (int k = 0; k < kKindCount; ++k)
    if (Shows(static_cast<LineKind>(k))) n += b.counts[k];
  return n;
}

void LineIndex::AddLine(std::size_t begin, std::size_t end, LineKind kind,
                        NestedState nestedBefore) {
  if (lineCount_ % kBlockLines == 0) {
    // The previous block is full by now, so its counts are final. This must run before the new
    // block is pushed, while back() still means the previous one.
    rowsBefore_.push_back(blocks_.empty() ? 0 : rowsBefore_.back() + ShownIn(blocks_.back()));
    Block b;
    b.offset = begin;
    b.nested = nestedBefore;
    blocks_.push_back(b);
  }
  ++blocks_.back().counts[static_cast<int>(kind)];
  ++lineCount_;
  maxLineLength_ = std::max(maxLineLength_, end - begin);
}

void LineIndex::DropOpenTail() {
  if (!tail_.open) return;
  --lineCount_;
  // If the dropped line was the only one in its block, the block goes too: with 65 lines the count
  // falls to 64, and block 1 is removed.
  if (lineCount_ % kBlockLines == 0) {
    blocks_.pop_back();
    rowsBefore_.pop_back();
  } else {
    --blocks_.back().counts[static_cast<int>(tail_.kind)];
  }
  indexedBytes_ = tail_.begin;
  // A maximum cannot be undone by subtraction, hence the value saved before the open line was
  // added.
  maxLineLength_ = tail_.maxLineLength;
  nested_ = tail_.nested;
  tail_ = OpenTail{};
}

void LineIndex::Extend(std::string_view text) {
  DropOpenTail();
  const char* data = text.data();
  std::size_t pos = indexedBytes_;
  const std::size_t size = text.size();
  while (pos < size) {
    const void* nl = std::memchr(data + pos, '\n', size - pos);
    std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : size;
    std::size_t next = nl ? end + 1 : size;
    // For "ab\r\n" at 0, end becomes 2 and next 4. Without a line feed the '\r' stays in the line,
    // as its '\n' may still arrive.
    if (nl && end > pos && data[end - 1] == '\r') --end;
    NestedState before = nested_;
    // Saved before ClassifyLine and AddLine change the state, so that DropOpenTail can restore it.
    if (!nl) tail_ = OpenTail{true, LineKind::kOther, pos, maxLineLength_, nested_};
    LineKind kind = ClassifyLine(std::string_view(data + pos, end - pos), nested_);
    if (!nl) tail_.kind = kind;
    AddLine(pos, end, kind, before);
    pos = next;
  }
  indexedBytes_ = pos;
}

void LineIndex::Truncate(std::size_t bytes) {
  DropOpenTail();
  if (bytes >= indexedBytes_) return;
  // The block holding the byte is indexed again whole, from its first line (blocks_[0] starts
  // at byte 0, so there is one).
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), bytes,
                             [](std::size_t b, const Block& block) { return b < block.offset; });
  const auto keep = static_cast<std::size_t>(it - blocks_.begin()) - 1;
  indexedBytes_ = blocks_[keep].offset;
  nested_ = blocks_[keep].nested;
  lineCount_ = keep * kBlockLines;
  blocks_.resize(keep);
  rowsBefore_.resize(keep);
  if (bytes == 0) maxLineLength_ = 0;
}

LineIndex::Walker::Walker(const LineIndex& index, std::string_view text, std::size_t first)
    : index_(&index), text_(text.substr(0, std::min(text.size(), index.indexedBytes_))) {
  if (first >= index.lineCount_) {
    line_ = index.lineCount_;
    return;
  }
  const Block& b = index.blocks_[first / kBlockLines];
  line_ = first / kBlockLines * kBlockLines;
  nested_ = b.nested;
  current_.next = static_cast<std::size_t>(b.offset);
  Read();
  while (line_ < first) Advance();
}

// Must split lines exactly as Extend does, or line numbers and kinds would drift from the stored
// counts. nested_ carries over from line to line, so none can be skipped.
void LineIndex::Walker::Read() {
  if (AtEnd()) return;
  const char* data = text_.data();
  std::size_t pos = current_.next;
  const void* nl = std::memchr(data + pos, '\n', text_.size() - pos);
  std::size_t end =
      nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data) : text_.size();
  current_.begin = pos;
  current_.next = nl ? end + 1 : end;
  if (nl && end > pos && data[end - 1] == '\r') --end;
  current_.end = end;
  current_.kind = ClassifyLine(std::string_view(data + pos, end - pos), nested_);
}

void LineIndex::Walker::Advance() {
  if (AtEnd()) return;
  ++line_;
  Read();
}

void LineIndex::Walker::SkipHidden() {
  while (!AtEnd() && !index_->Shows(current_.kind)) Advance();
}

LineIndex::Line LineIndex::LineAt(std::string_view text, std::size_t n) const {
  Walker w(*this, text, n);
  return w.AtEnd() ? Line{} : w.Current();
}

std::size_t LineIndex::LineOfOffset(std::string_view text, std::size_t offset) const {
  if (lineCount_ == 0) return 0;
  // Finds the last block starting at or before the offset. A line end belongs to the line it
  // closes, because the walk moves on only once next <= offset.
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), static_cast<std::uint64_t>(offset),
                             [](std::uint64_t off, const Block& b) { return off < b.offset; });
  std::size_t block =
      it == blocks_.begin() ? 0 : static_cast<std::size_t>(it - blocks_.begin()) - 1;
  Walker w(*this, text, block * kBlockLines);
  while (w.LineNumber() + 1 < lineCount_ && w.Current().next <= offset) w.Advance();
  return w.LineNumber();
}

// The per-kind counts suffice to rebuild the row totals, without reading the text again.
void LineIndex::SetMask(KindMask mask) {
  mask_ = mask & kAllKinds;
  std::uint64_t rows = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    rowsBefore_[b] = rows;
    rows += ShownIn(blocks_[b]);
  }
}

std::size_t LineIndex::RowCount() const {
  if (FiltersNothing() || blocks_.empty()) return lineCount_;
  return static_cast<std::size_t>(rowsBefore_.back()) + ShownIn(blocks_.back());
}

std::size_t LineIndex::LineOfRow(std::string_view text, std::size_t row) const {
  if (FiltersNothing()) return row;
  // Blocks with nothing shown repeat the total of the block after them, and upper_bound passes
  // over such repeats. With totals 0, 10, 10, 25, row 10 leads to block 2, where counting starts
  // at 10.
  auto it =
      std::upper_bound(rowsBefore_.begin(), rowsBefore_.end(), static_cast<std::uint64_t>(row));
  std::size_t block =
      it == rowsBefore_.begin() ? 0 : static_cast<std::size_t>(it - rowsBefore_.begin()) - 1;
  std::size_t count = block < rowsBefore_.size() ? static_cast<std::size_t>(rowsBefore_[block]) : 0;
  for (Walker w(*this, text, block * kBlockLines); !w.AtEnd(); w.Advance()) {
    if (!Shows(w.Current().kind)) continue;
    if (count == row) return w.LineNumber();
    ++count;
  }
  return lineCount_;
}

std::size_t LineIndex::RowOfLine(std::string_view text, std::size_t line) const {
  if (FiltersNothing()) return std::min(line, lineCount_);
  // Also keeps the block number below within rowsBefore_.
  if (line >= lineCount_) return RowCount();
  std::size_t block = line / kBlockLines;
  std::size_t count = static_cast<std::size_t>(rowsBefore_[block]);
  for (Walker w(*this, text, block * kBlockLines); w.LineNumber() < line; w.Advance())
    if (Shows(w.Current().kind)) ++count;
  return count;
}

}  // namespace vantrel::logview
