/*
 * Presents the rows on screen to assistive technology as one read-only text. The text queries
 * build a fresh ShownLines from the view, so offsets count from the first visible row and hold
 * only until the view scrolls, refreshes or changes its filter. OffsetOf() and PositionOf()
 * convert between such offsets and the view's line and column positions. Qt gets the interface
 * object through Factory() once it is installed, and the two Notify functions send events only
 * while accessibility is active.
 */
#include "app/logview/LogTextAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

#include "app/logview/LogTextView.h"

namespace vantrel {

namespace {

using Position = LogTextView::Position;

// The lines on screen as one text, each but the last ending in "\n", and where each begins.
struct ShownLines {
  // The view's row number of starts[0]; top + i is the row of line i here.
  std::size_t top = 0;
  QString text;
  // Ascending offsets into text. Rows "ab" and "cde" give the text "ab\ncde", starts of 0 and 3,
  // and a size of 6.
  std::vector<int> starts;

  explicit ShownLines(const LogTextView& view) : top(view.firstVisibleRow()) {
    const std::size_t n = view.visibleRowCount();
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0) text += u'\n';
      starts.push_back(static_cast<int>(text.size()));
      text += view.rowText(top + i);
    }
  }
  int size() const { return static_cast<int>(text.size()); }
  // The line holding `offset` (the "\n" that ends a line is the line's).
  std::size_t LineAt(int offset) const {
    auto it = std::upper_bound(starts.begin(), starts.end(), offset);
    return it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin() - 1);
  }
  int LineEnd(std::size_t i) const { return i + 1 < starts.size() ? starts[i + 1] - 1 : size(); }
};

class LogTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LogTextAccessible(LogTextView* view)
      : QAccessibleWidget(view, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast to the base class is needed because the caller turns the bare pointer straight back
    // into a QAccessibleTextInterface, which does not lie at the start of this object.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  // ---- Text ----

  int characterCount() const override { return ShownLines(*view()).size(); }

  QString text(int startOffset, int endOffset) const override {
    const ShownLines shown(*view());
    const int from = std::clamp(startOffset, 0, shown.size());
    // The end is kept at or after the start. A start of 5 with an end of 4 would otherwise give
    // mid() a length of -1, which means the whole rest of the text.
    const int to = std::clamp(endOffset, from, shown.size());
    return shown.text.mid(from, to - from);
  }
  using QAccessibleWidget::text;

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                       int* endOffset) const override {
    const ShownLines shown(*view());
    const auto [from, to] = Around(shown, offset, boundary);
    *startOffset = from;
    *endOffset = to;
    return shown.text.mid(from, to - from);
  }

  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                           int* endOffset) const override {
    const ShownLines shown(*view());
    // The piece before is the one that holds the character just ahead of this piece's start. A
    // piece that starts at 0 has none before it, told by offsets of -1.
    const int at = Around(shown, offset, boundary).first;
    if (at <= 0) {
      *startOffset = *endOffset = -1;
      return {};
    }
    const auto [from, to] = Around(shown, at - 1, boundary);
    *startOffset = from;
    *endOffset = to;
    return shown.text.mid(from, to - from);
  }

  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                          int* endOffset) const override {
    const ShownLines shown(*view());
    // The end of a piece is exclusive, so it is already the first offset of the next one.
    const int at = Around(shown, offset, boundary).second;
    if (at >= shown.size()) {
      *startOffset = *endOffset = -1;
      return {};
    }
    const auto [from, to] = Around(shown, at, boundary);
    *startOffset = from;
    *endOffset = to;
    return shown.text.mid(from, to - from);
  }

  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One font and colour throughout.
    *startOffset = 0;
    *endOffset = std::max(offset, characterCount());
    return {};
  }

  // ---- Cursor and selection ----

  int cursorPosition() const override {
    return OffsetOf(ShownLines(*view()), view()->cursorPosition());
  }

  void setCursorPosition(int position) override {
    view()->setCursorPosition(PositionOf(ShownLines(*view()), position));
  }

  // Counts only what is on screen: a selection wholly above or wholly below has both ends at the
  // same offset and counts as none.
  int selectionCount() const override {
    int from = 0, to = 0;
    Selection(&from, &to);
    return from < to ? 1 : 0;
  }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0) return;
    int from = 0, to = 0;
    Selection(&from, &to);
    if (from < to) {
      *startOffset = from;
      *endOffset = to;
    }
  }

  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex != 0) return;
    const ShownLines shown(*view());
    // The view keeps one selection; moving it here moves its cursor to the end.
    LogTextView* v = view();
    // Both places are worked out before the cursor moves, since moving it can scroll the view and
    // the offsets would then mean other text.
    const Position anchor = PositionOf(shown, startOffset);
    const Position cursor = PositionOf(shown, endOffset);
    v->setCursorPosition(anchor);
    v->setCursorPosition(cursor, true);
  }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    // Putting the cursor where it already is, without keeping the anchor, brings the anchor to it
    // and so empties the selection.
    if (selectionIndex == 0) view()->setCursorPosition(view()->cursorPosition());
  }

  // ---- Geometry ----

  QRect characterRect(int offset) const override {
    const ShownLines shown(*view());
    // An offset equal to the size is allowed: it is the place of a cursor after the last
    // character.
    if (shown.starts.empty() || offset < 0 || offset > shown.size()) return {};
    const std::size_t i = shown.LineAt(offset);
    const QRect cell =
        view()->cellRect(shown.top + i, static_cast<std::size_t>(offset - shown.starts[i]));
    const QWidget* vp = view()->viewport();
    return QRect(vp->mapToGlobal(cell.topLeft()), cell.size());
  }

  int offsetAtPoint(const QPoint& point) const override {
    const QWidget* vp = view()->viewport();
    const QPoint local = vp->mapFromGlobal(point);
    if (!vp->rect().contains(local)) return -1;
    return OffsetOf(ShownLines(*view()), view()->positionAt(local));
  }

  void scrollToSubstring(int, int) override {
    // Every offset of this text is on screen already.
  }

 private:
  LogTextView* view() const { return static_cast<LogTextView*>(widget()); }

  // Where a place of the protocol falls in the text on screen: places above it at its start,
  // places below at its end.
  int OffsetOf(const ShownLines& shown, Position pos) const {
    const std::size_t row = view()->rowOf(pos);
    if (shown.starts.empty() || row < shown.top) return 0;
    const std::size_t i = row - shown.top;
    if (i >= shown.starts.size()) return shown.size();
    const int start = shown.starts[i];
    // The length leaves out the "\n", so a column past the line's text lands on its end and never
    // on the next line.
    const int length = shown.LineEnd(i) - start;
    return start + static_cast<int>(std::min<std::size_t>(pos.column, length));
  }

  // The reverse of OffsetOf() for places on screen; offsets outside the text are brought to its
  // nearest end.
  Position PositionOf(const ShownLines& shown, int offset) const {
    if (shown.starts.empty()) return {};
    offset = std::clamp(offset, 0, shown.size());
    const std::size_t i = shown.LineAt(offset);
    return view()->positionInRow(shown.top + i, static_cast<std::size_t>(offset - shown.starts[i]));
  }

  void Selection(int* from, int* to) const {
    const ShownLines shown(*view());
    const Position a = view()->anchorPosition();
    const Position b = view()->cursorPosition();
    *from = OffsetOf(shown, std::min(a, b));
    *to = OffsetOf(shown, std::max(a, b));
  }

  // The piece of text of this boundary around `offset`: [first, second).
  static std::pair<int, int> Around(const ShownLines& shown, int offset,
                                    QAccessible::TextBoundaryType boundary) {
    const int size = shown.size();
    if (size == 0) return {0, 0};
    // An offset at the very end belongs to the last piece: in "ab\ncde", 6 becomes 5.
    offset = std::clamp(offset, 0, size - 1);
    switch (boundary) {
      case QAccessible::NoBoundary:
        return {0, size};
      case QAccessible::LineBoundary:
      case QAccessible::ParagraphBoundary: {  // each line with its "\n"
        const std::size_t i = shown.LineAt(offset);
        // The + 1 takes in the "\n", and the last line, which has none, is held to the size. In
        // "ab\ncde" the pieces are [0, 3) and [3, 6).
        return {shown.starts[i], std::min(size, shown.LineEnd(i) + 1)};
      }
      case QAccessible::CharBoundary:
      case QAccessible::WordBoundary:
      case QAccessible::SentenceBoundary:
        break;
    }
    const auto type = boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
                      : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                              : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(type, shown.text);
    // The finder moves strictly backward, so it starts one past the offset to be able to stop on
    // the offset itself. For words in "ab cd" at offset 3, it goes from 4 back to 3, then from 3
    // forward to 5, giving "cd".
    finder.setPosition(offset + 1);
    const auto from = static_cast<int>(finder.toPreviousBoundary());
    finder.setPosition(offset);
    const auto to = static_cast<int>(finder.toNextBoundary());
    return {std::max(0, from), to < 0 ? size : to};
  }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  // Other classes get null, which leaves them to Qt's other factories. The object is tested before
  // the cast because the name alone does not promise a widget.
  if (className == QLatin1String(LogTextView::staticMetaObject.className()) && object &&
      object->isWidgetType())
    return new LogTextAccessible(static_cast<LogTextView*>(object));
  return nullptr;
}

}  // namespace

void InstallLogTextAccessible() {
  // The initializer of a static local runs once, so each new view may call this and the factory is
  // still installed a single time.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}

void NotifyAccessibleTextShown(LogTextView* view) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(view, QAccessible::VisibleDataChanged);
  QAccessible::updateAccessibility(&event);
}

void NotifyAccessibleSelection(LogTextView* view) {
  if (!QAccessible::isActive()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
  QAccessibleTextInterface* text = iface ? iface->textInterface() : nullptr;
  if (!text) return;
  int from = 0, to = 0;
  // Asks the same interface a screen reader uses, so the offsets in the events match the text it
  // would be given. A selection with nothing on screen is sent as 0, 0.
  text->selection(0, &from, &to);
  QAccessibleTextSelectionEvent selection(view, from, to);
  QAccessible::updateAccessibility(&selection);
  QAccessibleTextCursorEvent cursor(view, text->cursorPosition());
  QAccessible::updateAccessibility(&cursor);
}

}  // namespace vantrel
