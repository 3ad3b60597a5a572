/*
 * Paints a long text in fixed-width cells, with a cursor, one selection, search and a context
 * menu. The document doc_ holds the text, its line index and the filter. Positions count lines of
 * the protocol, while the scroll bar counts rows, the lines shown, so the index translates between
 * them. Keys and mouse work out a position and mostly hand it to MoveCursorTo(), whose
 * selectionChanged signal feeds the PRIMARY selection and screen readers. Many entry points call
 * DropLostText() first, so that no position is used on text that has gone.
 */
#include "app/logview/LogTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <string>

#include "app/logview/ByteFinder.h"
#include "app/logview/CodePage.h"
#include "app/logview/LogFindBar.h"
#include "app/logview/LogTextAccessible.h"
#include "view/CellHeightFont.h"

namespace vantrel {

namespace {

using logview::ByteFinder;
using logview::CodePage1251;
using logview::LineIndex;

// Pixels left of column 0. Painting, hit testing and scrolling all count it, so they must agree on
// it.
constexpr int kMargin = 2;

// Scroll bars take an int; a larger count stops at INT_MAX and does not wrap to a negative one.
int ClampToInt(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// The keys that event() claims ahead of shortcuts, on top of the ones it names itself.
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

// The X11 PRIMARY selection of the view: its text is made only when another program asks for
// it, so that selecting a long stretch of the protocol copies nothing.
class SelectionMime : public QMimeData {
 public:
  // Keeps the ends of the selection as they were when it was offered, to be compared with the
  // view's when the text is asked for.
  SelectionMime(const LogTextView* view, LogTextView::Position a, LogTextView::Position b)
      : view_(view), a_(a), b_(b) {}
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& type) const override { return type == u"text/plain"; }

 protected:
  QVariant retrieveData(const QString& type, QMetaType) const override {
    // Once the view is gone or its selection has moved, the answer is empty, so a late request
    // never gets text other than what was offered.
    if (type != u"text/plain" || !view_ || view_->anchorPosition() != a_ ||
        view_->cursorPosition() != b_)
      return {};
    QString text = view_->selectedText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
  }

 private:
  QPointer<const LogTextView> view_;
  LogTextView::Position a_, b_;
};

}  // namespace

QFont LogFont() {
  // Courier with a cell height of 15: Liberation Mono, which has Courier New's metrics.
  QFont f = CellHeightFont({"Liberation Mono"}, 15, QFont::Normal, QFont::TypeWriter);
  f.setStyleStrategy(QFont::PreferDefault);
  // Columns are placed at multiples of one character width, so the layout relies on a fixed-pitch
  // face.
  f.setFixedPitch(true);
  return f;
}

LogTextView::LogTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(LogFont());
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);

  catchUp_ = new QTimer(this);
  catchUp_->setSingleShot(true);
  // An interval of 0 runs a slice as soon as the event loop is free, so input and painting get
  // their turn between slices. The timer is single-shot; RefreshWithin() starts it again while
  // text remains.
  catchUp_->setInterval(0);
  connect(catchUp_, &QTimer::timeout, this, [this] {
    if (RefreshWithin(kCatchUpSliceMs)) emit caughtUp();
  });
  scrollTimer_ = new QTimer(this);
  scrollTimer_->setInterval(40);
  connect(scrollTimer_, &QTimer::timeout, this, &LogTextView::AutoScroll);

  findBar_ = new LogFindBar(this);
  findBar_->hide();
  connect(findBar_, &LogFindBar::nextRequested, this, [this] { FindNext(findBar_->text()); });
  connect(findBar_, &LogFindBar::previousRequested, this,
          [this] { FindPrevious(findBar_->text()); });
  connect(findBar_, &LogFindBar::closeRequested, this, &LogTextView::HideFindBar);

  // A selection fills the PRIMARY selection where the system has one.
  connect(this, &LogTextView::selectionChanged, this, [this] {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // An empty selection leaves PRIMARY as it was, so a plain click does not wipe what was
    // selected before. The clipboard takes ownership of the new object.
    if (clipboard->supportsSelection() && hasSelection())
      clipboard->setMimeData(new SelectionMime(this, anchor_, cursor_), QClipboard::Selection);
  });

  // Screen readers read the lines on screen and follow the cursor, the selection and scrolling.
  InstallLogTextAccessible();
  connect(this, &LogTextView::selectionChanged, this, [this] { NotifyAccessibleSelection(this); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { NotifyAccessibleTextShown(this); });

  // Must come before UpdateScrollBars(), which divides by the line height.
  UpdateMetrics();
  UpdateScrollBars();
}

LogTextView::~LogTextView() = default;

// ---- The text of the last refresh ----

void LogTextView::setProtocol(ProtocolWatch* watch) {
  doc_.SetProtocol(watch);
  ShowCleared();
}

void LogTextView::setProtocol(const ProtocolWatch* watch) {
  doc_.SetProtocol(watch);
  ShowCleared();
}

void LogTextView::DropLostText() {
  // The cursor and the anchor point into the document's text. When the document reports that it
  // dropped that text, they go back to the start before a caller can use them.
  if (!doc_.DropLostText()) return;
  ResetPositions();
  UpdateScrollBars();
  viewport()->update();
}

void LogTextView::ResetPositions() {
  cursor_ = anchor_ = Position{};
  desiredColumn_ = 0;
  selecting_ = false;
}

void LogTextView::Refresh() { RefreshWithin(-1); }

// Returns whether the document has caught up. A negative ms means no limit: the first call asks
// for everything, and the loop cannot go on since no elapsed time is below a negative number.
// Otherwise it works in pieces of 8 << 20 = 8,388,608 and looks at the clock between them, so one
// piece is done even when ms is 0.
bool LogTextView::RefreshWithin(int ms) {
  // Whether the view is at the end must be read before the new rows change the range. A maximum of
  // 0, where all rows fit, does not count as the end, so a text that outgrows the page for the
  // first time stays at its top.
  QScrollBar* vbar = verticalScrollBar();
  // A view scrolled to the end stays at the end as lines are added.
  const bool followEnd = vbar->maximum() > 0 && vbar->value() == vbar->maximum();
  // In pieces of a few milliseconds each, until the time is up.
  constexpr std::size_t kPiece = std::size_t{8} << 20;
  QElapsedTimer clock;
  clock.start();
  bool replaced = doc_.Refresh(ms < 0 ? SIZE_MAX : kPiece);
  while (!doc_.CaughtUp() && clock.elapsed() < ms) replaced = doc_.Refresh(kPiece) || replaced;
  const bool done = doc_.CaughtUp();
  if (done) {
    // A full Refresh() can finish the work while a slice is still waiting; that slice is then not
    // needed.
    catchUp_->stop();
  } else if (!catchUp_->isActive()) {
    catchUp_->start();
  }
  // Positions are reset before anything reads them, but selectionChanged waits until the scroll
  // bars fit the new text, since its listeners may ask for the rows on screen.
  if (replaced) ResetPositions();
  UpdateScrollBars();
  if (replaced) {
    vbar->setValue(0);
    horizontalScrollBar()->setValue(0);
  } else if (followEnd) {
    vbar->setValue(vbar->maximum());
  }
  viewport()->update();
  NotifyAccessibleTextShown(this);
  if (replaced) emit selectionChanged();
  return done;
}

void LogTextView::ClearView() {
  doc_.Clear();
  ShowCleared();
}

void LogTextView::ShowCleared() {
  ResetPositions();
  UpdateScrollBars();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  NotifyAccessibleTextShown(this);
  emit selectionChanged();
}

QString LogTextView::shownText() const { return doc_.ShownText(); }
std::size_t LogTextView::rowCount() const { return doc_.RowCount(); }
std::size_t LogTextView::lineCount() const { return doc_.LineCount(); }

std::size_t LogTextView::firstVisibleRow() const {
  return static_cast<std::size_t>(verticalScrollBar()->value());
}

QString LogTextView::rowText(std::size_t row) const { return doc_.RowText(row); }

std::size_t LogTextView::visibleRowCount() const {
  const std::size_t rows = rowCount();
  const std::size_t top = firstVisibleRow();
  if (top >= rows) return 0;
  // Rounds up to count a last row that is only partly visible: a height of 100 with lines of 15
  // gives (100 + 14) / 15 = 7, where visibleRows() gives 6.
  const auto onScreen =
      static_cast<std::size_t>(std::max(1, (viewport()->height() + lineHeight_ - 1) / lineHeight_));
  return std::min(rows - top, onScreen);
}

std::size_t LogTextView::rowOf(Position pos) const {
  return doc_.index().RowOfLine(doc_.Text(), pos.line);
}

LogTextView::Position LogTextView::positionInRow(std::size_t row, std::size_t column) const {
  // A row past the end gives the place just after the last line.
  if (row >= rowCount()) return {lineCount(), 0};
  const std::size_t line = doc_.index().LineOfRow(doc_.Text(), row);
  return {line, std::min(column, doc_.LineLength(line))};
}

QRect LogTextView::cellRect(std::size_t row, std::size_t column) const {
  // Subtracted as doubles, because a row above the first visible one would wrap round as an
  // unsigned number. Such a row gets a negative y.
  const double y =
      (static_cast<double>(row) - static_cast<double>(firstVisibleRow())) * lineHeight_;
  return QRectF(xOfColumn(column), y, charWidth_, lineHeight_).toAlignedRect();
}

// ---- Filters ----

void LogTextView::setEnglish(bool english) {
  if (english == doc_.english()) return;
  DropLostText();
  doc_.SetEnglish(english);
  // The lines stay where they are; columns differ between the languages, so the cursor and the
  // anchor keep their lines and stay within them.
  auto within = [&](Position p) {
    // A position past the last line has no line length to be held to, so it stays as it is.
    if (p.line >= doc_.LineCount()) return p;
    return Position{p.line, std::min(p.column, doc_.LineLength(p.line))};
  };
  cursor_ = within(cursor_);
  anchor_ = within(anchor_);
  desiredColumn_ = cursor_.column;
  UpdateScrollBars();
  viewport()->update();
  NotifyAccessibleTextShown(this);
  emit selectionChanged();
}

void LogTextView::setKindMask(logview::KindMask mask) {
  DropLostText();
  // The first visible row is handed over with the mask, because row numbers mean other lines once
  // the filter has changed. The row that comes back is where the view scrolls.
  const std::size_t top = doc_.SetKindMask(mask, firstVisibleRow());
  // The range must be set before the value, or the scroll bar would cut the new row down to the
  // old range.
  UpdateScrollBars();
  if (doc_.RowCount() > 0) verticalScrollBar()->setValue(ClampToInt(top));
  // A cursor or anchor on a line now hidden moves to the next line shown.
  cursor_ = doc_.Shown(cursor_);
  anchor_ = doc_.Shown(anchor_);
  viewport()->update();
  NotifyAccessibleTextShown(this);
  emit selectionChanged();
}

// ---- Selection ----

void LogTextView::setCursorPosition(Position pos, bool keepAnchor) {
  DropLostText();
  const std::size_t lines = doc_.index().LineCount();
  if (lines == 0) {
    pos = {};
  } else {
    // The line is clamped first, as the column's limit is the length of the line finally chosen.
    pos.line = std::min(pos.line, lines - 1);
    pos.column = std::min(pos.column, doc_.LineLength(pos.line));
  }
  desiredColumn_ = pos.column;
  MoveCursorTo(pos, keepAnchor);
}

// The shared last step of cursor moves. It takes a position already within the text and leaves
// desiredColumn_ alone, so a vertical move can keep its column and other callers set it
// themselves. The signal is sent only if the cursor moved or the anchor had to follow it.
void LogTextView::MoveCursorTo(Position pos, bool keepAnchor) {
  const bool changed = cursor_ != pos || (!keepAnchor && anchor_ != pos);
  cursor_ = pos;
  if (!keepAnchor) anchor_ = pos;
  EnsureCursorVisible();
  viewport()->update();
  if (changed) emit selectionChanged();
}

QString LogTextView::selectedText() const { return doc_.SelectedText(anchor_, cursor_); }

void LogTextView::SelectAll() {
  DropLostText();
  if (doc_.index().RowCount() == 0) return;
  const auto [start, end] = doc_.All();
  const bool changed = anchor_ != start || cursor_ != end;
  // Set here and not through MoveCursorTo(), which would scroll to the end of the text; selecting
  // everything leaves the view where it is.
  anchor_ = start;
  cursor_ = end;
  desiredColumn_ = cursor_.column;
  viewport()->update();
  if (changed) emit selectionChanged();
}

void LogTextView::Copy() const {
  QString selected = selectedText();
  selected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // With nothing selected the clipboard keeps what it has.
  if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected);
}

void LogTextView::ShowOffset(std::size_t offset) {
  DropLostText();
  if (doc_.index().LineCount() == 0) return;
  // An offset within a hidden line leads to the next line shown. Column 0 then brings the start of
  // that line into view.
  Position pos = doc_.Shown(doc_.PositionOf(offset));
  pos.column = 0;
  setCursorPosition(pos);
}

// The ranges must be sorted by their start and must not overlap: paintEvent() looks them up by
// binary search and tests a single range for each line.
void LogTextView::setMarkedRanges(std::vector<ByteRange> ranges, const QColor& color) {
  marked_ = std::move(ranges);
  markColor_ = color;
  viewport()->update();
}

// ---- Geometry and scrolling ----

void LogTextView::UpdateMetrics() {
  QFontMetricsF fm(font());
  // The sizes are at least 1 because other methods divide by them. The line height is a whole
  // number, so rows begin on whole pixels, while the character width keeps its fraction, so that
  // long lines do not drift.
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
  charWidth_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('M')));
  ascent_ = static_cast<int>(std::ceil(fm.ascent()));
}

// Counts whole rows only, and at least one: a height of 100 with lines of 15 gives 6. Paging and
// the scroll range use this, so the last row can be seen in full.
int LogTextView::visibleRows() const { return std::max(1, viewport()->height() / lineHeight_); }

void LogTextView::UpdateScrollBars() {
  const int rows = ClampToInt(rowCount());
  const int page = visibleRows();
  QScrollBar* vbar = verticalScrollBar();
  // With 50 rows and a page of 6 the last top row is 44, which shows rows 44 to 49.
  vbar->setRange(0, std::max(0, rows - page));
  vbar->setPageStep(page);
  vbar->setSingleStep(1);
  // The extra column leaves room for the cursor after the last character of the longest line. The
  // sum is made in double and capped below, so a huge line cannot overflow an int.
  const double width = 2 * kMargin + (static_cast<double>(doc_.MaxLineLength()) + 1) * charWidth_;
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
  // Rounded down, so a point just above the viewport falls on the row above the top one and not on
  // the top row itself. The next line brings the result within the rows.
  const double rowAt = std::floor(point.y() / lineHeight_) + static_cast<double>(firstVisibleRow());
  const std::size_t row = rowAt < 0 ? 0 : std::min(rows - 1, static_cast<std::size_t>(rowAt));
  const std::size_t line = doc_.index().LineOfRow(doc_.Text(), row);
  const std::size_t len = doc_.LineLength(line);
  // Adding 0.5 below picks the nearer gap between characters. With a width of 8 and no scrolling,
  // x = 13 gives 1.375 and column 1, and x = 15 gives 1.625 and column 2.
  const double col = (point.x() + horizontalScrollBar()->value() - kMargin) / charWidth_;
  return {line, col <= 0 ? 0 : std::min(len, static_cast<std::size_t>(col + 0.5))};
}

void LogTextView::EnsureCursorVisible() {
  if (rowCount() == 0) return;
  QScrollBar* vbar = verticalScrollBar();
  const std::size_t row = doc_.index().RowOfLine(doc_.Text(), cursor_.line);
  const std::size_t top = firstVisibleRow();
  const auto page = static_cast<std::size_t>(visibleRows());
  // Scrolls no further than needed. With a top of 10 and a page of 6, row 16 makes the top 16 - 6
  // + 1 = 11, so the cursor is on the last full row.
  if (row < top)
    vbar->setValue(ClampToInt(row));
  else if (row >= top + page)
    vbar->setValue(ClampToInt(row - page + 1));
  QScrollBar* hbar = horizontalScrollBar();
  const double x = kMargin + static_cast<double>(cursor_.column) * charWidth_;
  const int width = viewport()->width();
  // Compared without the margin, so column 0 scrolls all the way to 0 and the margin shows again.
  if (x - kMargin < hbar->value())
    hbar->setValue(static_cast<int>(x - kMargin));
  else if (x + charWidth_ > hbar->value() + width)
    hbar->setValue(static_cast<int>(std::ceil(x + charWidth_ - width)));
}

// Moves by rows, so hidden lines are passed over, and a count too large stops at the first or last
// row. The desired column outlives short lines: from column 40, a line of 10 characters puts the
// cursor at 10, and a longer line after it at 40 again.
void LogTextView::MoveVertically(std::ptrdiff_t rows, bool keepAnchor) {
  const std::size_t count = rowCount();
  if (count == 0) return;
  std::string_view t = doc_.Text();
  const auto row =
      static_cast<std::ptrdiff_t>(std::min(doc_.index().RowOfLine(t, cursor_.line), count - 1));
  const std::ptrdiff_t target =
      std::clamp<std::ptrdiff_t>(row + rows, 0, static_cast<std::ptrdiff_t>(count) - 1);
  const std::size_t line = doc_.index().LineOfRow(t, static_cast<std::size_t>(target));
  MoveCursorTo({line, std::min(desiredColumn_, doc_.LineLength(line))}, keepAnchor);
}

void LogTextView::MoveHorizontally(int step, bool keepAnchor) {
  const std::size_t count = rowCount();
  if (count == 0) return;
  if (hasSelection() && !keepAnchor) {  // an arrow collapses the selection to its side
    Position p = step < 0 ? std::min(anchor_, cursor_) : std::max(anchor_, cursor_);
    desiredColumn_ = p.column;
    MoveCursorTo(p, false);
    return;
  }
  std::string_view t = doc_.Text();
  Position p = cursor_;
  const std::size_t row = doc_.index().RowOfLine(t, p.line);
  // At either end of a line the cursor goes on to the neighbouring shown line, and at the first or
  // last row it stays put.
  if (step < 0) {
    if (p.column > 0)
      --p.column;
    else if (row > 0) {
      p.line = doc_.index().LineOfRow(t, row - 1);
      p.column = doc_.LineLength(p.line);
    }
  } else {
    if (p.column < doc_.LineLength(p.line))
      ++p.column;
    else if (row + 1 < count)
      p = {doc_.index().LineOfRow(t, row + 1), 0};
  }
  desiredColumn_ = p.column;
  MoveCursorTo(p, keepAnchor);
}

// Runs every 40 ms while a drag is held outside the viewport. It scrolls one step towards the
// mouse and then takes the selection to the nearest point inside.
void LogTextView::AutoScroll() {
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
    // The cursor is set directly, as MoveCursorTo() could scroll once more on top of the step just
    // made.
    cursor_ = p;
    desiredColumn_ = p.column;
    emit selectionChanged();
  }
  viewport()->update();
}

// ---- Find ----

LogTextView::FindResult LogTextView::FindNext(const QString& text) { return Find(text, true); }
LogTextView::FindResult LogTextView::FindPrevious(const QString& text) { return Find(text, false); }

LogTextView::FindResult LogTextView::Find(const QString& pattern, bool forward) {
  DropLostText();
  // Kept even when nothing is found, so F3 can repeat the search with the field empty.
  lastSearch_ = pattern;
  const LogDocument::Match match = doc_.Find(pattern, forward, anchor_, cursor_);
  switch (match.result) {
    case FindResult::kFound:
      findBar_->setStatus(QString());
      break;
    case FindResult::kWrapped:
      findBar_->setStatus(tr("Wrapped"));
      break;
    case FindResult::kNotFound:
    case FindResult::kNotInCodePage:
      findBar_->setStatus(tr("Not found"));
      // A failed search leaves the cursor, the selection and the scroll position alone.
      return match.result;
  }
  // Show the match's start first, then its end, so a long match is seen from its start.
  anchor_ = cursor_ = match.start;
  EnsureCursorVisible();
  desiredColumn_ = match.end.column;
  anchor_ = match.start;
  cursor_ = match.end;
  EnsureCursorVisible();
  viewport()->update();
  emit selectionChanged();
  return match.result;
}

void LogTextView::ShowFindBar() {
  findBar_->show();
  findBar_->raise();
  // The margin shrinks the viewport first; the geometry read next is the smaller one, and the bar
  // goes into the strip freed below it.
  setViewportMargins(0, 0, 0, findBar_->sizeHint().height());
  const QRect vp = viewport()->geometry();
  findBar_->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), findBar_->sizeHint().height());
  // With the old text selected, typing replaces it and Enter searches for it again.
  findBar_->field()->selectAll();
  findBar_->field()->setFocus(Qt::ShortcutFocusReason);
  UpdateScrollBars();
}

void LogTextView::HideFindBar() {
  // Must be asked before hiding, because a hidden widget loses the focus and the answer would then
  // be no.
  const bool hadFocus = findBar_->isAncestorOf(QApplication::focusWidget());
  findBar_->hide();
  setViewportMargins(0, 0, 0, 0);
  UpdateScrollBars();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

// ---- Events ----

void LogTextView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  std::string_view t = doc_.Text();
  const std::size_t rows = rowCount();
  // If the text is shorter than the part already indexed, the index could point past its end, so
  // nothing is drawn.
  if (rows == 0 || t.size() < doc_.index().IndexedBytes()) return;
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
  // Two more than fit, for the columns cut off at the left and right edges: a width of 100 with
  // characters of 8 gives 12 + 2 = 14.
  const auto columns = static_cast<std::size_t>(viewport()->width() / charWidth_) + 2;
  const CodePage1251& cp = CodePage1251::Get();
  QString buffer;
  LineIndex::Walker w(doc_.index(), t, doc_.index().LineOfRow(t, top));
  // One row more than fit in full, for the one cut off at the bottom. The walker steps from line
  // to line and skips hidden ones, so only the first row needs a lookup in the index.
  for (int r = 0; r <= visibleRows(); ++r, w.Advance()) {
    w.SkipHidden();
    if (w.AtEnd()) break;
    const std::string_view text = doc_.LineText(w.Current());
    const std::size_t n = w.LineNumber();
    const std::size_t len = text.size();
    const int y = r * lineHeight_;
    if (!marked_.empty()) {
      const std::size_t at = w.Current().begin;
      // Finds the first range that starts past this line; the one before it is the only one that
      // can hold the line. With ranges [0, 10) and [20, 30), a line at 25 is marked and a line at
      // 12 is not.
      auto m = std::upper_bound(marked_.begin(), marked_.end(), at,
                                [](std::size_t v, const ByteRange& b) { return v < b.first; });
      if (m != marked_.begin() && at < std::prev(m)->second)
        p.fillRect(QRect(0, y, viewport()->width(), lineHeight_), markColor_);
    }
    QRectF selected;
    if (selection && selFrom.line <= n && n <= selTo.line) {
      const std::size_t s = n == selFrom.line ? selFrom.column : 0;
      // Where the selection runs on to the next line, one more cell stands for the line end, so a
      // selected empty line is visible too.
      const std::size_t e = n == selTo.line ? selTo.column : len + 1;  // + the line end
      if (e > s) {
        selected = QRectF(xOfColumn(s), y, static_cast<qreal>(e - s) * charWidth_, lineHeight_);
        p.fillRect(selected, highlight);
      }
    }
    if (firstColumn < len) {
      // Only the columns on screen are decoded, so a very long line costs no more than a short
      // one. Windows-1251 has one byte to a character, so a column is also an index into the
      // bytes.
      const std::size_t last = std::min(len, firstColumn + columns);
      buffer.clear();
      cp.AppendDecoded(text.substr(firstColumn, last - firstColumn), buffer);
      for (QChar& c : buffer)
        if (c.unicode() < 0x20) c = u' ';  // control bytes keep their cell
      const QPointF at(xOfColumn(firstColumn), y + ascent_);
      p.setPen(textColor);
      p.drawText(at, buffer);
      // The same text is drawn again at the same place, clipped to the selection, so the letters
      // change colour without moving.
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
  // The bar is in no layout, so it must be put back under the viewport by hand after each change
  // of size.
  if (findBar_->isVisible()) {
    const QRect vp = viewport()->geometry();
    findBar_->setGeometry(vp.x(), vp.bottom() + 1, vp.width(), findBar_->sizeHint().height());
  }
  UpdateScrollBars();
}

void LogTextView::keyPressEvent(QKeyEvent* event) {
  DropLostText();
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  if (event->matches(QKeySequence::Find)) {
    ShowFindBar();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const auto page = static_cast<std::ptrdiff_t>(visibleRows());
  QScrollBar* vbar = verticalScrollBar();
  switch (event->key()) {
    case Qt::Key_F3: {
      // The text in the field wins over the last search; with neither, F3 opens the bar to ask for
      // one.
      QString what = findBar_->text().isEmpty() ? lastSearch_ : findBar_->text();
      if (what.isEmpty())
        ShowFindBar();
      else if (shift)
        FindPrevious(what);
      else
        FindNext(what);
      return;
    }
    case Qt::Key_Up:
      if (ctrl)
        vbar->setValue(vbar->value() - 1);
      else
        MoveVertically(-1, shift);
      return;
    case Qt::Key_Down:
      if (ctrl)
        vbar->setValue(vbar->value() + 1);
      else
        MoveVertically(1, shift);
      return;
    case Qt::Key_PageUp:
      // The view scrolls by a page before the cursor moves by as much, so the cursor keeps its
      // height on screen. Near the ends the bar stops first and the cursor goes on to the first or
      // last row.
      vbar->setValue(vbar->value() - static_cast<int>(page));
      MoveVertically(-page, shift);
      return;
    case Qt::Key_PageDown:
      vbar->setValue(vbar->value() + static_cast<int>(page));
      MoveVertically(page, shift);
      return;
    case Qt::Key_Left:
      MoveHorizontally(-1, shift);
      return;
    case Qt::Key_Right:
      MoveHorizontally(1, shift);
      return;
    case Qt::Key_Home:
      if (ctrl) {
        desiredColumn_ = 0;
        // Moving up by the number of all rows always ends at row 0, whatever the cursor's row.
        MoveVertically(-static_cast<std::ptrdiff_t>(rowCount()), shift);
      }
      desiredColumn_ = 0;
      MoveCursorTo({cursor_.line, 0}, shift);
      return;
    case Qt::Key_End: {
      if (ctrl) MoveVertically(static_cast<std::ptrdiff_t>(rowCount()), shift);
      const std::size_t len = rowCount() == 0 ? 0 : doc_.LineLength(cursor_.line);
      desiredColumn_ = len;
      MoveCursorTo({cursor_.line, len}, shift);
      return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return;  // the text box keeps Enter for itself
    case Qt::Key_Escape:
      if (findBar_->isVisible()) {
        HideFindBar();
        return;
      }
      break;
    default:
      break;
  }
  // Keys not used here go on to the parent, such as Escape while the find bar is closed.
  event->ignore();
}

bool LogTextView::event(QEvent* event) {
  // Qt asks this before it looks for a matching shortcut. Accepting makes the key arrive in
  // keyPressEvent() even if the window has a shortcut on it. Escape is claimed only while there is
  // a find bar to close.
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
  DropLostText();
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const Position p = positionAt(event->position());
  desiredColumn_ = p.column;
  MoveCursorTo(p, event->modifiers() & Qt::ShiftModifier);
  selecting_ = true;
  lastMouse_ = event->position();
}

void LogTextView::mouseMoveEvent(QMouseEvent* event) {
  // ResetPositions() clears selecting_, so a drag ends when its text is replaced, even with the
  // button still down.
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  lastMouse_ = event->position();
  const bool outside = !viewport()->rect().contains(event->position().toPoint());
  // A running timer is not started again: that would restart its 40 ms, and steady mouse movement
  // could hold off the scrolling.
  if (outside && !scrollTimer_->isActive()) scrollTimer_->start();
  if (!outside) scrollTimer_->stop();
  const Position p = positionAt(event->position());
  desiredColumn_ = p.column;
  MoveCursorTo(p, true);
}

void LogTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  scrollTimer_->stop();
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  DropLostText();
  if (event->button() != Qt::LeftButton || rowCount() == 0) return;
  const Position p = positionAt(event->position());
  const logview::LineIndex::Line line = doc_.index().LineAt(doc_.Text(), p.line);
  const std::string_view text = doc_.LineText(line);
  const CodePage1251& cp = CodePage1251::Get();
  auto word = [&](std::size_t col) {
    return IsWordChar(cp.Decode(static_cast<unsigned char>(text[col])));
  };
  const std::size_t len = text.size();
  std::size_t from = p.column, to = p.column;
  // The click may land after a word's last letter, as positions round to the nearer gap; the word
  // to the left is then taken. In "ab cd", column 2 selects 0 to 2 and column 3 selects 3 to 5.
  // With no word on either side the selection is empty.
  if (to < len && word(to)) {
    while (from > 0 && word(from - 1)) --from;
    while (to < len && word(to)) ++to;
  } else if (from > 0 && word(from - 1)) {
    while (from > 0 && word(from - 1)) --from;
  }
  anchor_ = {p.line, from};
  desiredColumn_ = to;
  MoveCursorTo({p.line, to}, true);
  // Keeps small movements before the button is released from changing the selected word.
  selecting_ = false;
  emit lineDoubleClicked(line.begin);
}

void LogTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogTextView::Copy);
  copyAction->setShortcut(QKeySequence::Copy);
  copyAction->setEnabled(hasSelection());
  QAction* all = menu.addAction(tr("Select &All"), this, &LogTextView::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(rowCount() > 0);
  QAction* findAction = menu.addAction(tr("&Find..."), this, &LogTextView::ShowFindBar);
  findAction->setShortcut(QKeySequence::Find);
  if (!hostActions_.isEmpty()) {
    menu.addSeparator();
    menu.addActions(hostActions_);
  }
  DropLostText();
  // Its events come in the viewport's coordinates.
  const double rowAt =
      std::floor(event->pos().y() / lineHeight_) + static_cast<double>(firstVisibleRow());
  if (rowAt >= 0 && rowAt < static_cast<double>(rowCount()))
    contextRow_ = static_cast<std::size_t>(rowAt);
  // Returns only once the menu has closed, so contextRow_ holds the clicked row just while the
  // menu is open. A click below the last row leaves it without a value.
  menu.exec(event->globalPos());
  contextRow_.reset();
}

void LogTextView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The focus decides the selection's colours and whether the cursor is drawn, so both focus
  // events repaint.
  viewport()->update();
}

void LogTextView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void LogTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The scroll ranges are worked out from the cell sizes, so the sizes come first.
    UpdateMetrics();
    UpdateScrollBars();
    viewport()->update();
  } else if (event->type() == QEvent::PaletteChange) {
    viewport()->update();
  }
}

}  // namespace vantrel
