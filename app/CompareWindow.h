// The Compare window: the window's session and a second session run from a scenario, their
// protocols side by side in two Log views aligned by step. The rows of the steps in which the
// two differ are marked; "Next difference" (F8) and "Previous difference" (Shift+F8) move both
// views to the next or previous differing step, and the step selected in one view is shown in
// the other.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/Compare.h"
#include "session/Session.h"

class QLabel;
class QMenu;
class QPushButton;

namespace vantrel {

class LogTextView;
class SessionModel;

class CompareWindow : public QWidget {
  Q_OBJECT
 public:
  // Shows the window's session beside `other`, which must be started; the window owns it.
  CompareWindow(SessionModel& main, std::unique_ptr<session::Session> other,
                QWidget* parent = nullptr);
  ~CompareWindow() override;

  // Reads both protocols again: their texts, the differing steps and the marks.
  void Refresh();
  // Both views to the first differing step after (before) the selected one; false when there
  // is none.
  bool NextDifference();
  bool PreviousDifference();
  // Both views to the block of step k (where a view has none, to the next step it has).
  void ShowStep(std::uint32_t k);

  // The step of the block holding the cursor of view `side` (0 the window's session, 1 the
  // other).
  std::uint32_t SelectedStep(int side) const;
  const std::vector<session::StepRange>& differingSteps() const { return diff_.steps; }
  LogTextView* view(int side) const { return views_[side]; }
  const session::Session& other() const { return *other_; }

 private:
  const ProtocolWatch& watch(int side) const;
  std::uint32_t Unmarked(int side) const;
  // The block's begin of the first step at or after k in view `side`; none when there is none.
  std::optional<std::size_t> BlockOfStep(int side, std::uint32_t k) const;
  void Follow(int from);
  void ShowStepIn(int side, std::uint32_t k);
  void UpdateStatus();

  SessionModel& main_;
  std::unique_ptr<session::Session> other_;
  LogTextView* views_[2] = {nullptr, nullptr};
  QLabel* status_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* previous_ = nullptr;
  session::ProtocolDifference diff_;
  bool following_ = false;
};

// Runs a checked scenario in a session of its own a slice at a time from the event loop, with
// a progress window and Cancel, and opens the Compare window when it has run.
class CompareRun : public QObject {
  Q_OBJECT
 public:
  CompareRun(SessionModel& main, std::string scenario, QWidget* host);
  ~CompareRun() override;
  // Steps made in each slice of the event loop.
  static constexpr std::uint64_t kSliceSteps = 20000;

  // The window, once the run has ended; null before and after Cancel.
  CompareWindow* window() const { return window_; }
  bool running() const;
  void Cancel();

 signals:
  void finished();

 private:
  class Slices;
  void Slice();

  SessionModel& main_;
  QWidget* host_;
  std::unique_ptr<Slices> slices_;
  QPointer<CompareWindow> window_;
};

// Model → "Compare with session...": asks for a scenario file, checks it as opening a session
// does, and runs it beside the window's session. Null when nothing was chosen or the file is
// refused (the reason is shown).
CompareRun* ChooseAndCompare(SessionModel& main, QWidget* host);
// Opens the scenario at `path` for comparing, as ChooseAndCompare does with the file chosen.
CompareRun* CompareWithFile(SessionModel& main, const QString& path, QWidget* host);
// Adds "Compare with session..." to the Model menu before its last item (Exit).
QAction* AddCompareItem(SessionModel& main, QMenu* model, QWidget* window);

}  // namespace vantrel
