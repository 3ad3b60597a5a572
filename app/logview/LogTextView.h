// A read-only view of the protocol's code page 1251 bytes that scales to any length: it keeps
// no copy of the text, indexes line starts as the protocol grows, and decodes and paints only
// the lines on screen. It behaves as a read-only text box: both scroll bars, wheel and keyboard
// navigation, mouse selection, Ctrl+A, Ctrl+C, and a find bar (Ctrl+F, F3, Shift+F3).
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/logview/LineIndex.h"
#include "protocol/Protocol.h"

class QTimer;

namespace vantrel {

class LogFindBar;

class LogTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit LogTextView(QWidget* parent = nullptr);
  ~LogTextView() override;

  // The protocol it shows; it keeps a pointer, never a copy. Given a modifiable protocol, the
  // view has it keep cleared text aside (SetRetainCleared) so that after a model reset the old
  // text stays visible until the next refresh, and releases it at that refresh. Given a
  // read-only one, text cleared before a refresh can no longer be shown and the view goes blank.
  void setProtocol(Protocol* protocol);
  void setProtocol(const Protocol* protocol);
  void setProtocol(std::nullptr_t) { setProtocol(static_cast<const Protocol*>(nullptr)); }
  // Shows the protocol as it is now (it grew, was cleared or replaced).
  void refresh();
  // Shows nothing until the next refresh.
  void clearView();
  // The text now shown, decoded, with the protocol's line ends (for tests; not used while
  // painting). With filters on, only the lines shown.
  QString shownText() const;

  // Line filters: which kinds of lines are shown and searched (logview::KindBit of each).
  // They change only the view, never the protocol.
  void setKindMask(logview::KindMask mask);
  logview::KindMask kindMask() const { return index_.Mask(); }

  // Shows, searches and copies the lines in English (each translated only when it is drawn,
  // measured, copied or searched) or as the protocol's Russian. Changes only the view.
  void setEnglish(bool english);
  bool english() const { return english_; }

  // A place in the text: a line of the protocol (counting hidden ones) and a column in it.
  // {lineCount(), 0} is the very end, past the last line end (where Ctrl+A selects to).
  struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };
  Position cursorPosition() const { return cursor_; }
  Position anchorPosition() const { return anchor_; }
  // Moves the cursor; with keepAnchor the selection runs from the anchor to it.
  void setCursorPosition(Position pos, bool keepAnchor = false);
  bool hasSelection() const { return anchor_ != cursor_; }
  // The selected text of the shown lines, decoded, with the protocol's line ends.
  QString selectedText() const;
  void selectAll();
  // Puts the selected text on the clipboard as Unicode text.
  void copy() const;

  // Number of lines shown (after the filters) and of all lines of the last refresh.
  std::size_t rowCount() const;
  std::size_t lineCount() const;
  // The first shown row at the top of the view.
  std::size_t firstVisibleRow() const;
  // The decoded text of the shown row `row`, without its line end.
  QString rowText(std::size_t row) const;

  // Find: moves the selection to the next (or previous) match of `text` in the shown lines,
  // ignoring case in both alphabets, and wraps at the end (start).
  enum class FindResult { kFound, kWrapped, kNotFound, kNotInCodePage };
  FindResult findNext(const QString& text);
  FindResult findPrevious(const QString& text);
  // Opens the find bar with its field focused (Ctrl+F).
  void showFindBar();
  void hideFindBar();
  LogFindBar* findBar() const { return findBar_; }
  // Memory held by the line index, for the benchmarks.
  std::size_t indexMemoryBytes() const { return index_.MemoryBytes(); }

 signals:
  void selectionChanged();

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
  // The bytes of the last refresh: the protocol's, or what a clear moved aside. Empty when
  // they are gone (a second clear before a refresh, or no retaining).
  std::string_view text() const;
  // Drops the index when its text is gone, so nothing stale is ever read.
  void dropLostText();
  void resetPositions();
  void updateMetrics();
  void updateScrollBars();
  int visibleRows() const;
  int lineHeight() const { return lineHeight_; }
  qreal xOfColumn(std::size_t column) const;
  Position positionAt(QPointF point) const;
  void ensureCursorVisible();
  void moveCursorTo(Position pos, bool keepAnchor);
  void moveVertically(std::ptrdiff_t rows, bool keepAnchor);
  void moveHorizontally(int step, bool keepAnchor);
  std::size_t lineLength(std::size_t line) const;
  // The text of a line as shown (Russian bytes, or their English in the protocol's code
  // page), without its line end; valid until the next call.
  std::string_view shownLine(const logview::LineIndex::Line& line) const;
  FindResult findEnglish(const QString& pattern, bool forward);
  std::size_t offsetOf(Position pos) const;
  Position positionOf(std::size_t offset) const;
  FindResult find(const QString& text, bool forward);
  void autoScroll();

  const Protocol* protocol_ = nullptr;
  Protocol* retaining_ = nullptr;  // the same protocol when the view may keep cleared text
  std::uint64_t generation_ = 0;
  std::size_t shownBytes_ = 0;
  logview::LineIndex index_;
  Position cursor_, anchor_;
  std::size_t desiredColumn_ = 0;
  int lineHeight_ = 1;
  qreal charWidth_ = 1;
  int ascent_ = 0;
  bool selecting_ = false;
  QPointF lastMouse_;
  QTimer* scrollTimer_ = nullptr;
  LogFindBar* findBar_ = nullptr;
  QString lastSearch_;
  bool english_ = false;
  mutable std::string englishLine_;
};

}  // namespace vantrel
