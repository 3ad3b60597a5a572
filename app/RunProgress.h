// The progress window of a long run (a pass, or a session being opened): not modal, so the main
// window stays usable, and shown without taking the keyboard, so Escape in the main window still
// ends the program. Cancel, Escape in it and its close box all ask the run to stop.
#pragma once

#include <QProgressDialog>
#include <cstdint>

namespace vantrel {

// How long a run goes before its progress is shown.
inline constexpr int kRunProgressAfterMs = 500;

// Makes the window (range 0..1000), not yet connected or shown.
QProgressDialog* NewRunProgress(QWidget* parent);

// Puts the window centred on its parent's window (where a window manager would not, for one
// shown while the parent is still being placed).
void CentreOnParent(QProgressDialog* progress);

// Puts a window that shows for the first time beside its owner's window (right of it, else left
// of it where the screen ends), its top at the owner's, so that it covers none of its controls.
void PlaceBeside(QWidget* window, QWidget* owner);

// Makes and shows the window, centred on the parent's; `stop` on `receiver` is called by any
// of the three ways to end.
template <class Receiver, class Slot>
QProgressDialog* ShowRunProgress(QWidget* parent, Receiver* receiver, Slot stop) {
  QProgressDialog* progress = NewRunProgress(parent);
  QObject::connect(progress, &QProgressDialog::canceled, receiver, stop);
  QObject::connect(progress, &QDialog::rejected, receiver, stop);
  CentreOnParent(progress);
  progress->show();
  return progress;
}

// `done` of `total` as the window's 0..1000; an empty run shows as complete.
int RunProgressValue(std::uint64_t done, std::uint64_t total);

}  // namespace vantrel
