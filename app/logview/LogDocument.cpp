#include "app/logview/LogDocument.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/logview/ByteFinder.h"
#include "app/logview/CodePage.h"
#include "app/logview/EnglishSearch.h"
#include "protocol/Translate.h"

namespace vantrel {

using logview::ByteFinder;
using logview::CodePage1251;
using logview::LineIndex;

// ---- The text of the last refresh ----

void LogDocument::SetProtocol(ProtocolWatch* watch) {
  SetProtocol(static_cast<const ProtocolWatch*>(watch));
  retaining_ = watch;
  if (retaining_) {
    retaining_->SetRetainCleared(true);
    retaining_->ReleaseRetained();  // nothing is shown yet
  }
}

void LogDocument::SetProtocol(const ProtocolWatch* watch) {
  watch_ = watch;
  retaining_ = nullptr;
  Clear();
}

std::string_view LogDocument::Text() const {
  if (!watch_ || shownBytes_ == 0) return {};
  const std::uint64_t gen = watch_->Generation();
  std::string_view bytes;
  if (gen == generation_)
    bytes = watch_->protocol().Bytes();
  else
    bytes = watch_->Retained();  // cleared since: the text as it stood at the first clear
  // Text shortened (and maybe written anew) since the refresh is not shown until the next one.
  if (bytes.size() < shownBytes_ || (gen == generation_ && ShortenedBelowShown())) return {};
  return bytes.substr(0, shownBytes_);
}

bool LogDocument::DropLostText() {
  if (shownBytes_ == 0 || !Text().empty()) return false;
  index_.Reset();
  shownBytes_ = 0;
  generation_ = watch_ ? watch_->Generation() : 0;
  return true;
}

bool LogDocument::ShortenedBelowShown() const {
  if (watch_->Shortenings() == shortenings_) return false;
  return !retaining_ || watch_->UnchangedPrefix() < shownBytes_;
}

bool LogDocument::CaughtUp() const {
  return !watch_ || (watch_->Generation() == generation_ && watch_->Shortenings() == shortenings_ &&
                     shownBytes_ == ProtocolBytes());
}

bool LogDocument::Refresh(std::size_t maxBytes) {
  if (!watch_) {
    Clear();
    return true;
  }
  const std::string_view bytes = watch_->protocol().Bytes();
  bool replaced = watch_->Generation() != generation_;
  // The text went back to an earlier length (a move in time): the index keeps what is unchanged
  // (all of it is indexed anew by a view that cannot mark what it has seen).
  if (!replaced && ShortenedBelowShown()) {
    index_.Truncate(retaining_ ? std::min(watch_->UnchangedPrefix(), bytes.size()) : 0);
    replaced = true;
  }
  shortenings_ = watch_->Shortenings();
  if (replaced && watch_->Generation() != generation_) {
    index_.Reset();
    generation_ = watch_->Generation();
  }
  if (retaining_) {
    retaining_->ReleaseRetained();
    retaining_->MarkSeen();
  }
  std::size_t upTo = bytes.size();
  if (maxBytes < upTo - std::min(upTo, index_.IndexedBytes())) {
    // The text up to a line end past the budget; the rest waits for the next refresh.
    upTo = index_.IndexedBytes() + maxBytes;
    const void* nl = std::memchr(bytes.data() + upTo, '\n', bytes.size() - upTo);
    upTo = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) + 1
              : bytes.size();
  }
  shownBytes_ = upTo;
  index_.Extend(bytes.substr(0, upTo));
  return replaced;
}

void LogDocument::Clear() {
  index_.Reset();
  shownBytes_ = 0;
  generation_ = watch_ ? watch_->Generation() : 0;
  if (retaining_) retaining_->ReleaseRetained();
  shortenings_ = watch_ ? watch_->Shortenings() : 0;
}

// ---- Lines and rows ----

QString LogDocument::ShownText() const {
  std::string_view t = Text();
  if (t.size() < index_.IndexedBytes()) return {};
  const CodePage1251& cp = CodePage1251::Get();
  if (index_.FiltersNothing() && !english_) return cp.Decoded(t);
  QString out;
  for (LineIndex::Walker w(index_, t, 0); !w.AtEnd(); w.Advance()) {
    const auto& line = w.Current();
    if (!index_.Shows(line.kind)) continue;
    cp.AppendDecoded(LineText(line), out);
    cp.AppendDecoded(t.substr(line.end, line.next - line.end), out);
  }
  return out;
}

std::string_view LogDocument::LineText(const LineIndex::Line& line) const {
  const std::string_view bytes = Text().substr(line.begin, line.end - line.begin);
  if (!english_) return bytes;
  englishLine_.clear();
  AppendEnglishLine(bytes, englishLine_);
  return englishLine_;
}

std::size_t LogDocument::MaxLineLength() const {
  // An English line is at most a known number of bytes longer than its Russian original.
  return index_.MaxLineLength() + (english_ ? MaxEnglishGrowth() : 0);
}

std::size_t LogDocument::RowCount() const {
  return Text().size() < index_.IndexedBytes() ? 0 : index_.RowCount();
}

std::size_t LogDocument::LineCount() const {
  return Text().size() < index_.IndexedBytes() ? 0 : index_.LineCount();
}

QString LogDocument::RowText(std::size_t row) const {
  if (row >= RowCount()) return {};
  std::string_view t = Text();
  LineIndex::Line line = index_.LineAt(t, index_.LineOfRow(t, row));
  return CodePage1251::Get().Decoded(LineText(line));
}

std::size_t LogDocument::LineLength(std::size_t line) const {
  LineIndex::Line l = index_.LineAt(Text(), line);
  return english_ ? LineText(l).size() : l.end - l.begin;
}

std::size_t LogDocument::OffsetOf(Position pos) const {
  if (pos.line >= index_.LineCount()) return shownBytes_;
  LineIndex::Line l = index_.LineAt(Text(), pos.line);
  return l.begin + std::min(pos.column, l.end - l.begin);
}

LogDocument::Position LogDocument::PositionOf(std::size_t offset) const {
  if (index_.LineCount() == 0) return {};
  std::string_view t = Text();
  std::size_t n = index_.LineOfOffset(t, offset);
  LineIndex::Line l = index_.LineAt(t, n);
  return {n, std::min(offset > l.begin ? offset - l.begin : 0, l.end - l.begin)};
}

// ---- Filters ----

std::size_t LogDocument::SetKindMask(logview::KindMask mask, std::size_t topRow) {
  std::string_view t = Text();
  const std::size_t topLine = index_.RowCount() > 0 ? index_.LineOfRow(t, topRow) : 0;
  index_.SetMask(mask);
  return index_.RowCount() > 0 ? index_.RowOfLine(t, topLine) : 0;
}

LogDocument::Position LogDocument::Shown(Position p) const {
  const std::size_t rows = index_.RowCount();
  if (rows == 0) return Position{};
  std::string_view t = Text();
  if (index_.Shows(index_.LineAt(t, p.line).kind)) return p;
  std::size_t r = index_.RowOfLine(t, p.line);
  if (r < rows) return Position{index_.LineOfRow(t, r), 0};
  std::size_t last = index_.LineOfRow(t, rows - 1);
  return Position{last, LineLength(last)};
}

// ---- Selection ----

QString LogDocument::SelectedText(Position a, Position b) const {
  std::string_view t = Text();
  if (a == b || t.size() < index_.IndexedBytes()) return {};
  const Position from = std::min(a, b);
  const Position to = std::max(a, b);
  const CodePage1251& cp = CodePage1251::Get();
  QString out;
  for (LineIndex::Walker w(index_, t, from.line); !w.AtEnd() && w.LineNumber() <= to.line;
       w.Advance()) {
    const auto& line = w.Current();
    if (!index_.Shows(line.kind)) continue;
    const std::string_view text = LineText(line);
    const std::size_t len = text.size();
    const std::size_t s = w.LineNumber() == from.line ? std::min(from.column, len) : 0;
    if (w.LineNumber() == to.line) {
      const std::size_t e = std::min(to.column, len);
      if (e > s) cp.AppendDecoded(text.substr(s, e - s), out);
    } else {
      cp.AppendDecoded(text.substr(s), out);
      cp.AppendDecoded(t.substr(line.end, line.next - line.end), out);  // its line end
    }
  }
  return out;
}

std::pair<LogDocument::Position, LogDocument::Position> LogDocument::All() const {
  const std::size_t rows = index_.RowCount();
  if (rows == 0) return {};
  std::string_view t = Text();
  const std::size_t first = index_.LineOfRow(t, 0);
  // To the end of the text: past the last line's line end, when it has one.
  const std::size_t last = index_.LineOfRow(t, rows - 1);
  const LineIndex::Line lastLine = index_.LineAt(t, last);
  const Position end = lastLine.next > lastLine.end ? Position{index_.LineCount(), 0}
                                                    : Position{last, LineLength(last)};
  return {Position{first, 0}, end};
}

// ---- Find ----

LogDocument::Match LogDocument::Find(const QString& pattern, bool forward, Position from,
                                     Position to) const {
  if (pattern.isEmpty()) return {};
  if (english_) return FindEnglish(pattern, forward, from, to);
  std::string bytes;
  if (!CodePage1251::Get().Encode(pattern, bytes)) return {FindResult::kNotInCodePage, {}, {}};
  std::string_view t = Text();
  ByteFinder finder(bytes, CodePage1251::Get().Fold());
  finder.Tune(t);
  // Matches in hidden lines are passed over; a match never spans a line end.
  // `next` searches text, `previous` starts in [lowest, before).
  auto next = [&](std::string_view text, std::size_t start) {
    for (;;) {
      std::size_t hit = finder.FindForward(text, start);
      if (hit == ByteFinder::npos || index_.FiltersNothing()) return hit;
      LineIndex::Line line = index_.LineAt(t, index_.LineOfOffset(t, hit));
      if (index_.Shows(line.kind)) return hit;
      start = line.next;
    }
  };
  auto previous = [&](std::size_t before, std::size_t lowest) {
    for (;;) {
      std::size_t hit = finder.FindBackward(t, before, lowest);
      if (hit == ByteFinder::npos || index_.FiltersNothing()) return hit;
      LineIndex::Line line = index_.LineAt(t, index_.LineOfOffset(t, hit));
      if (index_.Shows(line.kind)) return hit;
      if (line.begin <= lowest) return ByteFinder::npos;
      before = line.begin;
    }
  };
  bool wrapped = false;
  std::size_t hit;
  // After the end (start) the search goes on from the start (end) up to where it began,
  // so an absent text costs one pass.
  if (forward) {
    const std::size_t start = OffsetOf(std::max(from, to));
    hit = next(t, start);
    if (hit == ByteFinder::npos && start > 0) {
      hit = next(t.substr(0, std::min(t.size(), start + bytes.size() - 1)), 0);
      wrapped = true;
    }
  } else {
    const std::size_t before = OffsetOf(std::min(from, to));
    hit = previous(before, 0);
    if (hit == ByteFinder::npos && before < t.size()) {
      hit = previous(t.size(), before);
      wrapped = true;
    }
  }
  if (hit == ByteFinder::npos) return {};
  const Position start = PositionOf(hit);
  return {wrapped ? FindResult::kWrapped : FindResult::kFound, start,
          Position{start.line, start.column + bytes.size()}};
}

// The same search over the lines in English: names keep their code page bytes there, so the
// pattern is encoded the same way and the case of both alphabets is ignored as well.
LogDocument::Match LogDocument::FindEnglish(const QString& pattern, bool forward, Position from,
                                            Position to) const {
  std::string bytes;
  if (!CodePage1251::Get().Encode(pattern, bytes)) return {FindResult::kNotInCodePage, {}, {}};
  const std::string_view t = Text();
  const ByteFinder finder(bytes, CodePage1251::Get().Fold());
  using logview::TextPlace;
  auto place = [](Position p) { return TextPlace{p.line, p.column}; };
  const TextPlace start{0, 0}, end{index_.LineCount(), 0};
  std::optional<TextPlace> hit;
  bool wrapped = false;
  // As in Russian: after the end (start) the search goes on from the start (end) up to where
  // it began.
  if (forward) {
    const TextPlace after = place(std::max(from, to));
    hit = logview::FindEnglishForward(t, index_, finder, after, end);
    if (!hit && start < after) {
      hit = logview::FindEnglishForward(t, index_, finder, start, after);
      wrapped = true;
    }
  } else {
    const TextPlace before = place(std::min(from, to));
    hit = logview::FindEnglishBackward(t, index_, finder, before, start);
    if (!hit && before < end) {
      hit = logview::FindEnglishBackward(t, index_, finder, end, before);
      wrapped = true;
    }
  }
  if (!hit) return {};
  return {wrapped ? FindResult::kWrapped : FindResult::kFound, Position{hit->line, hit->column},
          Position{hit->line, hit->column + bytes.size()}};
}

}  // namespace vantrel
