// What a screen reader is told of the Log's text view: a read-only, multi-line text box whose
// text is the lines on screen, as shown (Russian or English, filtered), with the cursor and the
// selection at their places in that text. The protocol can be far too long to hand over whole;
// scrolling changes the text, and the reader is told so.
#pragma once

namespace vantrel {

class LogTextView;

// Registers the view's accessible interface with Qt (once; further calls do nothing).
void InstallLogTextAccessible();
// Tells an active screen reader that the text on screen changed (scroll, refresh, filters).
void NotifyAccessibleTextShown(LogTextView* view);
// Tells an active screen reader where the cursor and the selection now are.
void NotifyAccessibleSelection(LogTextView* view);

}  // namespace vantrel
