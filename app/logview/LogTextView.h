// A read-only view of the protocol's code page 1251 bytes that scales to any length. The text,
// its lines and its searches are the document's (LogDocument); this widget paints the lines on
// screen and handles input. It behaves as a read-only text box: both scroll bars, wheel and
// keyboard navigation, mouse selection, Ctrl+A, Ctrl+C, and a find bar (Ctrl+F, F3, Shift+F3).
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/logview/LineIndex.h"
#include "app/logview/LogDocument.h"
#include "protocol/ProtocolWatch.h"

class QAction;
class QTimer;

namespace vantrel {

class LogFindBar;

// The Log window's text font, the view's own: Courier's metrics at a cell height of 15.
QFont LogFont();

class LogTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit LogTextView(QWidget* parent = nullptr);
  ~LogTextView() override;

  // The protocol it shows, through its watch (see LogDocument::SetProtocol: a modifiable watch
  // keeps cleared text on screen until the next refresh, a read-only one cannot).
  void setProtocol(ProtocolWatch* watch);
  void setProtocol(const ProtocolWatch* watch);
  void setProtocol(std::nullptr_t) { setProtocol(static_cast<const ProtocolWatch*>(nullptr)); }
  // Shows the protocol as it is now (it grew, was cleared or replaced).
  void Refresh();
  // The same, reading the text for about `ms` at most (a jump of gigabytes takes seconds);
  // true once all of it is shown. What is left is read in slices from the event loop, each of
  // about kCatchUpSliceMs, until it is shown (caughtUp() is then emitted), or by further calls.
  static constexpr int kCatchUpSliceMs = 10;
  bool RefreshWithin(int ms);
  bool isCaughtUp() const { return doc_.CaughtUp(); }
  // Bytes of the protocol shown, and held.
  std::size_t shownBytes() const { return doc_.ShownBytes(); }
  std::size_t protocolBytes() const { return doc_.ProtocolBytes(); }
  // Shows nothing until the next refresh.
  void ClearView();
  // The text now shown, decoded, with the protocol's line ends (for tests; not used while
  // painting). With filters on, only the lines shown.
  QString shownText() const;

  // Line filters: which kinds of lines are shown and searched (logview::KindBit of each).
  // They change only the view, never the protocol.
  void setKindMask(logview::KindMask mask);
  logview::KindMask kindMask() const { return doc_.index().Mask(); }

  // Shows, searches and copies the lines in English (each translated only when it is drawn,
  // measured, copied or searched) or as the protocol's Russian. Changes only the view.
  void setEnglish(bool english);
  bool english() const { return doc_.english(); }

  // A place in the text: a line and a column ({lineCount(), 0} is the very end).
  using Position = LogDocument::Position;
  Position cursorPosition() const { return cursor_; }
  Position anchorPosition() const { return anchor_; }
  // Moves the cursor; with keepAnchor the selection runs from the anchor to it.
  void setCursorPosition(Position pos, bool keepAnchor = false);
  bool hasSelection() const { return anchor_ != cursor_; }
  // The selected text of the shown lines, decoded, with the protocol's line ends.
  QString selectedText() const;
  void SelectAll();
  // Puts the selected text on the clipboard as Unicode text with LF line ends, as Linux programs
  // copy (Save keeps the protocol's CR LF).
  void Copy() const;
  // Scrolls so that the line holding the protocol's byte `offset` is shown, the cursor on it.
  void ShowOffset(std::size_t offset);
  // The protocol's byte offset of a place in the text.
  std::size_t offsetOf(Position pos) const { return doc_.OffsetOf(pos); }
  // Rows whose line starts in one of these byte ranges of the protocol ([first, second),
  // ascending, not overlapping) are painted on `color`; an empty list marks none.
  using ByteRange = std::pair<std::size_t, std::size_t>;
  void setMarkedRanges(std::vector<ByteRange> ranges, const QColor& color);

  // Number of lines shown (after the filters) and of all lines of the last refresh.
  std::size_t rowCount() const;
  std::size_t lineCount() const;
  // The first shown row at the top of the view.
  std::size_t firstVisibleRow() const;
  // The decoded text of the shown row `row`, without its line end.
  QString rowText(std::size_t row) const;
  // The rows on screen, whole or in part, from firstVisibleRow().
  std::size_t visibleRowCount() const;
  // The shown row of a place in the text (a hidden line's is the next shown line's; the very
  // end's is rowCount()), and the place at a column of a shown row.
  std::size_t rowOf(Position pos) const;
  Position positionInRow(std::size_t row, std::size_t column) const;
  // The cell of a column of a shown row, in the viewport's coordinates.
  QRect cellRect(std::size_t row, std::size_t column) const;
  // The place nearest to a point of the viewport.
  Position positionAt(QPointF point) const;

  // Find: moves the selection to the next (or previous) match of `text` in the shown lines,
  // ignoring case in both alphabets, and wraps at the end (start).
  using FindResult = LogDocument::FindResult;
  FindResult FindNext(const QString& text);
  FindResult FindPrevious(const QString& text);
  // Opens the find bar with its field focused (Ctrl+F).
  void ShowFindBar();
  void HideFindBar();
  LogFindBar* findBar() const { return findBar_; }
  // The window holding the view adds its own commands to the context menu, below Copy, Select
  // All and Find; the view does not own them.
  void addMenuAction(QAction* action) { hostActions_.append(action); }
  // The shown row the context menu was opened on, while its actions run; none elsewhere.
  std::optional<std::size_t> contextRow() const { return contextRow_; }
  // Memory held by the line index, for the benchmarks.
  std::size_t indexMemoryBytes() const { return doc_.index().MemoryBytes(); }

 signals:
  void selectionChanged();
  // A line was double-clicked: the offset of its first byte in the protocol.
  void lineDoubleClicked(std::size_t offset);
  // The slices of RefreshWithin have shown the whole protocol.
  void caughtUp();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Empties the view when the document's text is gone, so nothing stale is ever read.
  void DropLostText();
  void ResetPositions();
  // After the document was emptied: no selection, scrolled to the start.
  void ShowCleared();
  void UpdateMetrics();
  void UpdateScrollBars();
  int visibleRows() const;
  int lineHeight() const { return lineHeight_; }
  qreal xOfColumn(std::size_t column) const;
  void EnsureCursorVisible();
  void MoveCursorTo(Position pos, bool keepAnchor);
  void MoveVertically(std::ptrdiff_t rows, bool keepAnchor);
  void MoveHorizontally(int step, bool keepAnchor);
  FindResult Find(const QString& text, bool forward);
  void AutoScroll();

  LogDocument doc_;
  Position cursor_, anchor_;
  std::size_t desiredColumn_ = 0;
  int lineHeight_ = 1;
  qreal charWidth_ = 1;
  int ascent_ = 0;
  bool selecting_ = false;
  QPointF lastMouse_;
  QTimer* scrollTimer_ = nullptr;
  QTimer* catchUp_ = nullptr;  // the next slice of RefreshWithin
  LogFindBar* findBar_ = nullptr;
  QString lastSearch_;
  QList<QAction*> hostActions_;
  std::optional<std::size_t> contextRow_;
  std::vector<ByteRange> marked_;
  QColor markColor_;
};

}  // namespace vantrel
