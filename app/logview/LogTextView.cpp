#include "app/logview/LogTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "app/logview/ByteFinder.h"
#include "app/logview/CodePage.h"
#include "app/logview/EnglishSearch.h"
#include "app/logview/LogFindBar.h"
#include "protocol/Translate.h"

namespace vantrel {

namespace {

using logview::ByteFinder;
using logview::CodePage1251;
using logview::LineIndex;

constexpr int kMargin = 2;

int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

bool IsNavigationKey(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      return false;
  }
}

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

LogTextView::LogTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  QFont logFont(QStringLiteral("Liberation Mono"));
  logFont.setPixelSize(15);
  logFont.setStyleHint(QFont::Monospace);
  logFont.setFixedPitch(true);
  setFont(logFont);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);

  scrollTimer_ = new QTimer(this);
  scrollTimer_->setInterval(40);
  connect(scrollTimer_, &QTimer::timeout, this, &LogTextView::autoScroll);

  findBar_ = new LogFindBar(this);
  findBar_->hide();
  connect(findBar_, &LogFindBar::nextRequested, this, [this] { findNext(findBar_->text()); });
  connect(findBar_, &LogFindBar::previousRequested, this,
          [this] { findPrevious(findBar_->text()); });
  connect(findBar_, &LogFindBar::closeRequested, this, &LogTextView::hideFindBar);

  updateMetrics();
  updateScrollBars();
}

LogTextView::~LogTextView() = default;

// ---- The text of the last refresh ----

void LogTextView::setProtocol(Protocol* protocol) {
  setProtocol(static_cast<const Protocol*>(protocol));
  retaining_ = protocol;
  if (retaining_) {
    retaining_->SetRetainCleared(true);
    retaining_->ReleaseRetained();  // nothing is shown yet
  }
}

void LogTextView::setProtocol(const Protocol* protocol) {
  protocol_ = protocol;
  retaining_ = nullptr;
  clearView();
}

std::string_view LogTextView::text() const {
  if (!protocol_ || shownBytes_ == 0) return {};
  const std::uint64_t gen = protocol_->Generation();
  std::string_view bytes;
  if (gen == generation_)
    bytes = protocol_->Bytes();
  else
    bytes = protocol_->Retained();  // cleared since: the text as it stood at the first clear
  if (bytes.size() < shownBytes_) return {};
  return bytes.substr(0, shownBytes_);
}

void LogTextView::dropLostText() {
  if (shownBytes_ == 0 || !text().empty()) return;
  index_.Reset();
  shownBytes_ = 0;
  generation_ = protocol_ ? protocol_->Generation() : 0;
  resetPositions();
  updateScrollBars();
  viewport()->update();
}

void LogTextView::resetPositions() {
  cursor_ = anchor_ = Position{};
  desiredColumn_ = 0;
  selecting_ = false;
}

void LogTextView::refresh() {
  if (!protocol_) {
    clearView();
    return;
  }
  const std::string_view bytes = protocol_->Bytes();
  const bool replaced = protocol_->Generation() != generation_ || bytes.size() < shownBytes_;
  QScrollBar* vbar = verticalScrollBar();
  // A view scrolled to the end stays at the end as lines are added.
  const bool followEnd = vbar->maximum() > 0 && vbar->value() == vbar->maximum();
  if (replaced) {
    index_.Reset();
    generation_ = protocol_->Generation();
    resetPositions();
  }
  if (retaining_) retaining_->ReleaseRetained();
  shownBytes_ = bytes.size();
  index_.Extend(bytes);
  updateScrollBars();
  if (replaced) {
    vbar->setValue(0);
    horizontalScrollBar()->setValue(0);
  } else if (followEnd) {
    vbar->setValue(vbar->maximum());
  }
  viewport()->update();
  if (replaced) emit selectionChanged();
}

void LogTextView::clearView() {
  index_.Reset();
  shownBytes_ = 0;
  generation_ = protocol_ ? protocol_->Generation() : 0;
  if (retaining_) retaining_->ReleaseRetained();
  resetPositions();
  updateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  emit selectionChanged();
}

QString LogTextView::shownText() const {
  std::string_view t = text();
  if (t.size() < index_.IndexedBytes()) return {};
  const CodePage1251& cp = CodePage1251::Get();
  if (index_.FiltersNothing() && !english_) return cp.Decoded(t);
  QString out;
  for (LineIndex::Walker w(index_, t, 0); !w.AtEnd(); w.Advance()) {
    const auto& line = w.Current();
    if (!index_.Shows(line.kind)) continue;
    cp.AppendDecoded(shownLine(line), out);
    cp.AppendDecoded(t.substr(line.end, line.next - line.end), out);
  }
  return out;
}

std::size_t LogTextView::rowCount() const {
  return text().size() < index_.IndexedBytes() ? 0 : index_.RowCount();
}

std::size_t LogTextView::lineCount() const {
  return text().size() < index_.IndexedBytes() ? 0 : index_.LineCount();
}

std::size_t LogTextView::firstVisibleRow() const {
  return static_cast<std::size_t>(verticalScrollBar()->value());
}

QString LogTextView::rowText(std::size_t row) const {
  if (row >= rowCount()) return {};
  std::string_view t = text();
  LineIndex::Line line = index_.LineAt(t, index_.LineOfRow(t, row));
  return CodePage1251::Get().Decoded(shownLine(line));
}

std::string_view LogTextView::shownLine(const LineIndex::Line& line) const {
  const std::string_view bytes = text().substr(line.begin, line.end - line.begin);
  if (!english_) return bytes;
  englishLine_.clear();
  AppendEnglishLine(bytes, englishLine_);
  return englishLine_;
}

std::size_t LogTextView::lineLength(std::size_t line) const {
  LineIndex::Line l = index_.LineAt(text(), line);
  return english_ ? shownLine(l).size() : l.end - l.begin;
}

std::size_t LogTextView::offsetOf(Position pos) const {
  if (pos.line >= index_.LineCount()) return shownBytes_;
  LineIndex::Line l = index_.LineAt(text(), pos.line);
  return l.begin + std::min(pos.column, l.end - l.begin);
}

LogTextView::Position LogTextView::positionOf(std::size_t offset) const {
  if (index_.LineCount() == 0) return {};
  std::string_view t = text();
  std::size_t n = index_.LineOfOffset(t, offset);
  LineIndex::Line l = index_.LineAt(t, n);
  return {n, std::min(offset > l.begin ? offset - l.begin : 0, l.end - l.begin)};
}

// ---- Filters ----

void LogTextView::setKindMask(logview::KindMask mask) {
  dropLostText();
  std::string_view t = text();
  const std::size_t rowsBefore = index_.RowCount();
  const std::size_t topLine = rowsBefore > 0 ? index_.LineOfRow(t, firstVisibleRow()) : 0;
  index_.SetMask(mask);
  updateScrollBars();
  const std::size_t rows = index_.RowCount();
  if (rows > 0) verticalScrollBar()->setValue(ClampToInt(index_.RowOfLine(t, topLine)));
  // A cursor or anchor on a line now hidden moves to the next line shown.
  auto shown = [&](Position p) {
    if (rows == 0) return Position{};
    if (index_.Shows(index_.LineAt(t, p.line).kind)) return p;
    std::size_t r = index_.RowOfLine(t, p.line);
    if (r < rows) return Position{index_.LineOfRow(t, r), 0};
    std::size_t last = index_.LineOfRow(t, rows - 1);
    return Position{last, lineLength(last)};
  };
  cursor_ = shown(cursor_);
  anchor_ = shown(anchor_);
  viewport()->update();
  emit selectionChanged();
}

// ---- Selection ----

void LogTextView::setCursorPosition(Position pos, bool keepAnchor) {
  dropLostText();
  const std::size_t lines = index_.LineCount();
  if (lines == 0) {
    pos = {};
  } else {
    pos.line = std::min(pos.line, lines - 1);
    pos.column = std::min(pos.column, lineLength(pos.line));
  }
  desiredColumn_ = pos.column;
  moveCursorTo(pos, keepAnchor);
}

void LogTextView::moveCursorTo(Position pos, bool keepAnchor) {
  const bool changed = cursor_ != pos || (!keepAnchor && anchor_ != pos);
  cursor_ = pos;
  if (!keepAnchor) anchor_ = pos;
  ensureCursorVisible();
  viewport()->update();
  if (changed) emit selectionChanged();
}

QString LogTextView::selectedText() const {
  std::string_view t = text();
  if (!hasSelection() || t.size() < index_.IndexedBytes()) return {};
  const Position from = std::min(anchor_, cursor_);
  const Position to = std::max(anchor_, cursor_);
  const CodePage1251& cp = CodePage1251::Get();
  QString out;
  for (LineIndex::Walker w(index_, t, from.line); !w.AtEnd() && w.LineNumber() <= to.line;
       w.Advance()) {
    const auto& line = w.Current();
    if (!index_.Shows(line.kind)) continue;
    const std::string_view shown = shownLine(line);
    const std::size_t len = shown.size();
    const std::size_t s = w.LineNumber() == from.line ? std::min(from.column, len) : 0;
    if (w.LineNumber() == to.line) {
      const std::size_t e = std::min(to.column, len);
      if (e > s) cp.AppendDecoded(shown.substr(s, e - s), out);
    } else {
      cp.AppendDecoded(shown.substr(s), out);
      cp.AppendDecoded(t.substr(line.end, line.next - line.end), out);  // its line end
    }
  }
  return out;
}

void LogTextView::selectAll() {
  dropLostText();
  const std::size_t rows = index_.RowCount();
  if (rows == 0) return;
  std::string_view t = text();
  const std::size_t first = index_.LineOfRow(t, 0);
  // To the end of the text: past the last line's line end, when it has one.
  const std::size_t last = index_.LineOfRow(t, rows - 1);
  const LineIndex::Line lastLine = index_.LineAt(t, last);
  const Position end = lastLine.next > lastLine.end ? Position{index_.LineCount(), 0}
                                                    : Position{last, lineLength(last)};
  const bool changed = anchor_ != Position{first, 0} || cursor_ != end;
  anchor_ = {first, 0};
  cursor_ = end;
  desiredColumn_ = cursor_.column;
  viewport()->update();
  if (changed) emit selectionChanged();
}

void LogTextView::copy() const {
  QString selected = selectedText();
  if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

// ---- Geometry and scrolling ----

void LogTextView::updateMetrics() {
  QFontMetricsF fm(font());
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
  charWidth_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('M')));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
}

int LogTextView::visibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }

void LogTextView::updateScrollBars() {
  const int rows = ClampToInt(rowCount());
  const int page = visibleRows();
  QScrollBar* vbar = verticalScrollBar();
  vbar->setRange(0, std::max(0, rows - page));
  vbar->setPageStep(page);
  vbar->setSingleStep(1);
  // English lines are at most a known amount longer than their Russian originals.
  const std::size_t longest = index_.MaxLineLength() + (english_ ? MaxEnglishGrowth() : 0);
  const double width = 2 * kMargin + (static_cast<double>(longest) + 1) * charWidth_;
  const int contentWidth = width > INT_MAX ? INT_MAX : static_cast<int>(std::ceil(width));
  QScrollBar* hbar = horizontalScrollBar();
  hbar->setRange(0, std::max(0, contentWidth - viewport()->width()));
  hbar->setPageStep(std::max(1, viewport()->width()));
  hbar->setSingleStep(std::max(1, static_cast<int>(charWidth_)));
}

qreal LogTextView::xOfColumn(std::size_t column) const {
  return kMargin + static_cast<qreal>(column) * charWidth_ - horizontalScrollBar()->value();
}

LogTextView::Position LogTextView::positionAt(QPointF point) const {
  const std::size_t rows = rowCount();
  if (rows == 0) return {};
  const double rowAt = std::floor(point.y() / lineHeight_) + static_cast<double>(firstVisibleRow());
  const std::size_t row = rowAt < 0 ? 0 : std::min(rows - 1, static_cast<std::size_t>(rowAt));
  const std::size_t line = index_.LineOfRow(text(), row);
  const std::size_t len = lineLength(line);
  const double col = (point.x() + horizontalScrollBar()->value() - kMargin) / charWidth_;
  return {line, col <= 0 ? 0 : std::min(len, static_cast<std::size_t>(col + 0.5))};
}

void LogTextView::ensureCursorVisible() {
  if (rowCount() == 0) return;
  QScrollBar* vbar = verticalScrollBar();
  const std::size_t row = index_.RowOfLine(text(), cursor_.line);
  const std::size_t top = firstVisibleRow();
  const auto page = static_cast<std::size_t>(visibleRows());
  if (row < top)
    vbar->setValue(ClampToInt(row));
  else if (row >= top + page)
    vbar->setValue(ClampToInt(row - page + 1));
  QScrollBar* hbar = horizontalScrollBar();
  const double x = kMargin + static_cast<double>(cursor_.column) * charWidth_;
  const int width = viewport()->width();
  if (x - kMargin < hbar->value())
    hbar->setValue(static_cast<int>(x - kMargin));
  else if (x + charWidth_ > hbar->value() + width)
    hbar->setValue(static_cast<int>(std::ceil(x + charWidth_ - width)));
}

void LogTextView::moveVertically(std::ptrdiff_t rows, bool keepAnchor) {
  const std::size_t count = rowCount();
  if (count == 0) return;
  std::string_view t = text();
  const auto row =
      static_cast<std::ptrdiff_t>(std::min(index_.RowOfLine(t, cursor_.line), count - 1));
  const std::ptrdiff_t target =
      std::clamp<std::ptrdiff_t>(row + rows, 0, static_cast<std::ptrdiff_t>(count) - 1);
  const std::size_t line = index_.LineOfRow(t, static_cast<std::size_t>(target));
  moveCursorTo({line, std::min(desiredColumn_, lineLength(line))}, keepAnchor);
}

void LogTextView::moveHorizontally(int step, bool keepAnchor) {
  const std::size_t count = rowCount();
  if (count == 0) return;
  if (hasSelection() && !keepAnchor) {  // an arrow collapses the selection to its side
    Position p = step < 0 ? std::min(anchor_, cursor_) : std::max(anchor_, cursor_);
    desiredColumn_ = p.column;
    moveCursorTo(p, false);
    return;
  }
  std::string_view t = text();
  Position p = cursor_;
  const std::size_t row = index_.RowOfLine(t, p.line);
  if (step < 0) {
    if (p.column > 0)
      --p.column;
    else if (row > 0) {
      p.line = index_.LineOfRow(t, row - 1);
      p.column = lineLength(p.line);
    }
  } else {
    if (p.column < lineLength(p.line))
      ++p.column;
    else if (row + 1 < count)
      p = {index_.LineOfRow(t, row + 1), 0};
  }
  desiredColumn_ = p.column;
  moveCursorTo(p, keepAnchor);
}

void LogTextView::autoScroll() {
  QScrollBar* vbar = verticalScrollBar();
  if (lastMouse_.y() < 0)
    vbar->setValue(vbar->value() - 1);
  else if (lastMouse_.y() > viewport()->height())
    vbar->setValue(vbar->value() + 1);
  QScrollBar* hbar = horizontalScrollBar();
  if (lastMouse_.x() < 0)
    hbar->setValue(hbar->value() - hbar->singleStep());
  else if (lastMouse_.x() > viewport()->width())
    hbar->setValue(hbar->value() + hbar->singleStep());
  QPointF inside(std::clamp<qreal>(lastMouse_.x(), 0, viewport()->width()),
                 std::clamp<qreal>(lastMouse_.y(), 0, viewport()->height() - 1));
  Position p = positionAt(inside);
  if (p != cursor_) {
    cursor_ = p;
    desiredColumn_ = p.column;
    emit selectionChanged();
  }
  viewport()->update();
}

// ---- Find ----

LogTextView::FindResult LogTextView::findNext(const QString& text) { return find(text, true); }
LogTextView::FindResult LogTextView::findPrevious(const QString& text) { return find(text, false); }

LogTextView::FindResult LogTextView::find(const QString& pattern, bool forward) {
  dropLostText();
  lastSearch_ = pattern;
  auto report = [this](FindResult r) {
    switch (r) {
      case FindResult::kFound:
        findBar_->setStatus(QString());
        break;
      case FindResult::kWrapped:
        findBar_->setStatus(tr("Wrapped"));
        break;
      case FindResult::kNotFound:
      case FindResult::kNotInCodePage:
        findBar_->setStatus(tr("Not found"));
        break;
    }
    return r;
  };
  if (pattern.isEmpty()) return report(FindResult::kNotFound);
  if (english_) return report(findEnglish(pattern, forward));
  std::string bytes;
  if (!CodePage1251::Get().Encode(pattern, bytes)) return report(FindResult::kNotInCodePage);
  std::string_view t = text();
  ByteFinder finder(bytes, CodePage1251::Get().Fold());
  finder.Tune(t);
  // Matches in hidden lines are passed over; a match never spans a line end.
  // `next` searches text, `previous` starts in [lowest, before).
  auto next = [&](std::string_view text, std::size_t from) {
    for (;;) {
      std::size_t hit = finder.FindForward(text, from);
      if (hit == ByteFinder::npos || index_.FiltersNothing()) return hit;
      LineIndex::Line line = index_.LineAt(t, index_.LineOfOffset(t, hit));
      if (index_.Shows(line.kind)) return hit;
      from = line.next;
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
    const std::size_t from = offsetOf(std::max(anchor_, cursor_));
    hit = next(t, from);
    if (hit == ByteFinder::npos && from > 0) {
      hit = next(t.substr(0, std::min(t.size(), from + bytes.size() - 1)), 0);
      wrapped = true;
    }
  } else {
    const std::size_t before = offsetOf(std::min(anchor_, cursor_));
    hit = previous(before, 0);
    if (hit == ByteFinder::npos && before < t.size()) {
      hit = previous(t.size(), before);
      wrapped = true;
    }
  }
  if (hit == ByteFinder::npos) return report(FindResult::kNotFound);
  const Position start = positionOf(hit);
  const Position end{start.line, start.column + bytes.size()};
  // Show the match's start first, then its end, so a long match is seen from its start.
  anchor_ = cursor_ = start;
  ensureCursorVisible();
  desiredColumn_ = end.column;
  anchor_ = start;
  cursor_ = end;
  ensureCursorVisible();
  viewport()->update();
  emit selectionChanged();
  return report(wrapped ? FindResult::kWrapped : FindResult::kFound);
}

// The same search over the English lines: names keep their code page bytes there, so the
// pattern is encoded the same way and the case of both alphabets is ignored as well.
LogTextView::FindResult LogTextView::findEnglish(const QString& pattern, bool forward) {
  std::string bytes;
  if (!CodePage1251::Get().Encode(pattern, bytes)) return FindResult::kNotInCodePage;
  const std::string_view t = text();
  const ByteFinder finder(bytes, CodePage1251::Get().Fold());
  using logview::TextPlace;
  auto place = [](Position p) { return TextPlace{p.line, p.column}; };
  const TextPlace start{0, 0}, end{index_.LineCount(), 0};
  std::optional<TextPlace> hit;
  bool wrapped = false;
  if (forward) {
    const TextPlace from = place(std::max(anchor_, cursor_));
    hit = logview::FindEnglishForward(t, index_, finder, from, end);
    if (!hit && start < from) {
      hit = logview::FindEnglishForward(t, index_, finder, start, from);
      wrapped = true;
    }
  } else {
    const TextPlace before = place(std::min(anchor_, cursor_));
    hit = logview::FindEnglishBackward(t, index_, finder, before, start);
    if (!hit && before < end) {
      hit = logview::FindEnglishBackward(t, index_, finder, end, before);
      wrapped = true;
    }
  }
  if (!hit) return FindResult::kNotFound;
  const Position from{hit->line, hit->column};
  const Position to{hit->line, hit->column + bytes.size()};
  anchor_ = cursor_ = from;
  ensureCursorVisible();
  desiredColumn_ = to.column;
  anchor_ = from;
  cursor_ = to;
  ensureCursorVisible();
  viewport()->update();
  emit selectionChanged();
  return wrapped ? FindResult::kWrapped : FindResult::kFound;
}

void LogTextView::setEnglish(bool english) {
  if (english == english_) return;
  dropLostText();
  english_ = english;
  // The lines stay where they are; columns differ between the languages, so the cursor and
  // the anchor keep their lines and stay within them.
  if (index_.LineCount() > 0) {
    auto clamp = [&](Position p) {
      if (p.line >= index_.LineCount()) return p;
      return Position{p.line, std::min(p.column, lineLength(p.line))};
    };
    cursor_ = clamp(cursor_);
    anchor_ = clamp(anchor_);
    desiredColumn_ = cursor_.column;
  }
  updateScrollBars();
  viewport()->update();
  emit selectionChanged();
}

void LogTextView::showFindBar() {
  findBar_->show();
  findBar_->raise();
  setViewportMargins(0, 0, 0, findBar_->sizeHint().height());
  const QRect vp = viewport()->geometry();
  findBar_->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), findBar_->sizeHint().height());
  findBar_->field()->selectAll();
  findBar_->field()->setFocus(Qt::ShortcutFocusReason);
  updateScrollBars();
}

void LogTextView::hideFindBar() {
  const bool hadFocus = findBar_->isAncestorOf(QApplication::focusWidget());
  findBar_->hide();
  setViewportMargins(0, 0, 0, 0);
  updateScrollBars();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

// ---- Events ----

void LogTextView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  std::string_view t = text();
  const std::size_t rows = rowCount();
  if (rows == 0 || t.size() < index_.IndexedBytes()) return;
  p.setFont(font());
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor textColor = palette().color(group, QPalette::Text);
  const QColor highlight = palette().color(group, QPalette::Highlight);
  const QColor highlightedText = palette().color(group, QPalette::HighlightedText);
  const Position selFrom = std::min(anchor_, cursor_);
  const Position selTo = std::max(anchor_, cursor_);
  const bool selection = hasSelection();

  const std::size_t top = firstVisibleRow();
  if (top >= rows) return;
  const int hval = horizontalScrollBar()->value();
  const std::size_t firstColumn =
      hval > kMargin ? static_cast<std::size_t>((hval - kMargin) / charWidth_) : 0;
  const auto columns = static_cast<std::size_t>(viewport()->width() / charWidth_) + 2;
  const CodePage1251& cp = CodePage1251::Get();
  QString buffer;
  LineIndex::Walker w(index_, t, index_.LineOfRow(t, top));
  for (int r = 0; r <= visibleRows(); ++r, w.Advance()) {
    w.SkipHidden();
    if (w.AtEnd()) break;
    const LineIndex::Line& line = w.Current();
    const std::size_t n = w.LineNumber();
    const std::string_view shown = shownLine(line);
    const std::size_t len = shown.size();
    const int y = r * lineHeight_;
    QRectF selected;
    if (selection && selFrom.line <= n && n <= selTo.line) {
      const std::size_t s = n == selFrom.line ? selFrom.column : 0;
      const std::size_t e = n == selTo.line ? selTo.column : len + 1;  // + the line end
      if (e > s) {
        selected = QRectF(xOfColumn(s), y, static_cast<qreal>(e - s) * charWidth_, lineHeight_);
        p.fillRect(selected, highlight);
      }
    }
    if (firstColumn < len) {
      const std::size_t last = std::min(len, firstColumn + columns);
      buffer.clear();
      cp.AppendDecoded(shown.substr(firstColumn, last - firstColumn), buffer);
      for (QChar& c : buffer)
        if (c.unicode() < 0x20) c = u' ';  // control bytes keep their cell
      const QPointF at(xOfColumn(firstColumn), y + ascent_);
      p.setPen(textColor);
      p.drawText(at, buffer);
      if (!selected.isEmpty()) {
        p.save();
        p.setClipRect(selected);
        p.setPen(highlightedText);
        p.drawText(at, buffer);
        p.restore();
      }
    }
    if (hasFocus() && n == cursor_.line) {
      const qreal x = xOfColumn(cursor_.column);
      p.fillRect(QRectF(x, y, 1, lineHeight_), textColor);
    }
  }
}

void LogTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (findBar_->isVisible()) {
    const QRect vp = viewport()->geometry();
    findBar_->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), findBar_->sizeHint().height());
  }
  updateScrollBars();
}

void LogTextView::keyPressEvent(QKeyEvent* event) {
  dropLostText();
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (event->matches(QKeySequence::Find)) {
    showFindBar();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const auto page = static_cast<std::ptrdiff_t>(visibleRows());
  QScrollBar* vbar = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_F3: {
      QString what = findBar_->text().isEmpty() ? lastSearch_ : findBar_->text();
      if (what.isEmpty())
        showFindBar();
      else if (shift)
        findPrevious(what);
      else
        findNext(what);
      return;
    }
    case Qt::Key_Up:
      if (ctrl)
        vbar->setValue(vbar->value() - 1);
      else
        moveVertically(-1, shift);
      return;
    case Qt::Key_Down:
      if (ctrl)
        vbar->setValue(vbar->value() + 1);
      else
        moveVertically(1, shift);
      return;
    case Qt::Key_PageUp:
      vbar->setValue(vbar->value() - static_cast<int>(page));
      moveVertically(-page, shift);
      return;
    case Qt::Key_PageDown:
      vbar->setValue(vbar->value() + static_cast<int>(page));
      moveVertically(page, shift);
      return;
    case Qt::Key_Left:
      moveHorizontally(-1, shift);
      return;
    case Qt::Key_Right:
      moveHorizontally(1, shift);
      return;
    case Qt::Key_Home:
      if (ctrl) {
        desiredColumn_ = 0;
        moveVertically(-static_cast<std::ptrdiff_t>(rowCount()), shift);
      }
      desiredColumn_ = 0;
      moveCursorTo({cursor_.line, 0}, shift);
      return;
    case Qt::Key_End: {
      if (ctrl) moveVertically(static_cast<std::ptrdiff_t>(rowCount()), shift);
      const std::size_t len = rowCount() == 0 ? 0 : lineLength(cursor_.line);
      desiredColumn_ = len;
      moveCursorTo({cursor_.line, len}, shift);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return;  // the text box keeps Enter for itself
    case Qt::Key_Escape:
      if (findBar_->isVisible()) {
        hideFindBar();
        return;
      }
      break;
    default:
      break;
  }
  event->ignore();
}

bool LogTextView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll) ||
        key->matches(QKeySequence::Find) || key->key() == Qt::Key_F3 ||
        IsNavigationKey(key->key()) || (key->key() == Qt::Key_Escape && findBar_->isVisible())) {
      key->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void LogTextView::mousePressEvent(QMouseEvent* event) {
  dropLostText();
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const Position p = positionAt(event->position());
  desiredColumn_ = p.column;
  moveCursorTo(p, event->modifiers() & Qt::ShiftModifier);
  selecting_ = true;
  lastMouse_ = event->position();
}

void LogTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  lastMouse_ = event->position();
  const bool outside = !viewport()->rect().contains(event->position().toPoint());
  if (outside && !scrollTimer_->isActive()) scrollTimer_->start();
  if (!outside) scrollTimer_->stop();
  const Position p = positionAt(event->position());
  desiredColumn_ = p.column;
  moveCursorTo(p, true);
}

void LogTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  scrollTimer_->stop();
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  dropLostText();
  if (event->button() != Qt::LeftButton || rowCount() == 0) return;
  const Position p = positionAt(event->position());
  std::string_view t = text();
  const LineIndex::Line line = index_.LineAt(t, p.line);
  const std::string_view shown = shownLine(line);
  const CodePage1251& cp = CodePage1251::Get();
  auto word = [&](std::size_t col) {
    return IsWordChar(cp.Decode(static_cast<unsigned char>(shown[col])));
  };
  const std::size_t len = shown.size();
  std::size_t from = p.column, to = p.column;
  if (to < len && word(to)) {
    while (from > 0 && word(from - 1)) --from;
    while (to < len && word(to)) ++to;
  } else if (from > 0 && word(from - 1)) {
    while (from > 0 && word(from - 1)) --from;
  }
  anchor_ = {p.line, from};
  desiredColumn_ = to;
  moveCursorTo({p.line, to}, true);
  selecting_ = false;
}

void LogTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogTextView::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  QAction* all = menu.addAction(tr("Select &All"), this, &LogTextView::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(rowCount() > 0);
  QAction* findAction = menu.addAction(tr("&Find..."), this, &LogTextView::showFindBar);
  findAction->setShortcut(QKeySequence::Find);
  menu.exec(event->globalPos());
}

void LogTextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void LogTextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void LogTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    updateMetrics();
    updateScrollBars();
    viewport()->update();
  } else if (event->type() == QEvent::PaletteChange) {
    viewport()->update();
  }
}

}  // namespace vantrel
