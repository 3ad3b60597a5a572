// The Compare window: the window's session and a second session run from a scenario, their
// protocols side by side in two Log views aligned by step, and above each its shaft picture and
// its States graph at the step selected. The rows of the steps in which the two differ are
// marked; "Next difference" (F8) and "Previous difference" (Shift+F8) move both views to the
// next or previous differing step, and the step selected in one view is shown in the other.
//
// The pictures come from a copy of each session made from its commands (Session::ScenarioText),
// moved with its own Goto: moving a session shortens its protocol to that step, so neither the
// window's session (the user's work, and the main window showing it) nor the text compared is
// ever moved. The copy of the window's session is made again when that session changes.
//
// The alignment (session::ProtocolAlignment) is found once per change of either text and then
// only for what is new, a slice at a time from the event loop, so the window keeps answering
// while a long comparison is made; the views read the protocols where they are kept.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/Compare.h"
#include "session/Player.h"
#include "session/Session.h"

class QLabel;
class QMenu;
class QPushButton;

namespace vantrel {

namespace insight {
class StateGraph;
}
class LogTextView;
class SessionModel;
class ShaftView;

class CompareWindow : public QWidget {
  Q_OBJECT
 public:
  // The work done in one turn of the event loop, in rounds of bytes of the texts found or
  // compared, or of steps a copy replays, goes on for about this long.
  static constexpr int kSliceMs = 8;
  static constexpr std::size_t kRoundBytes = std::size_t{2} << 20;
  static constexpr std::uint64_t kRoundSteps = 1000;

  // Shows the window's session beside `other`, which must be started; the window owns it.
  CompareWindow(SessionModel& main, std::unique_ptr<session::Session> other,
                QWidget* parent = nullptr);
  ~CompareWindow() override;

  // Reads both protocols again: the views show what is new, and the alignment is brought up
  // to date from the event loop.
  void Refresh();
  // Both views to the first differing step after (before) the selected one; false when there
  // is none (or none is known yet).
  bool NextDifference();
  bool PreviousDifference();
  // Both views to the block of step k (where a view has none, to the next step it has), and
  // both pictures to step k.
  void ShowStep(std::uint32_t k);

  // The step of the block holding the cursor of view `side` (0 the window's session, 1 the
  // other).
  std::uint32_t SelectedStep(int side) const;
  // The step the pictures show the sessions at.
  std::uint32_t step() const { return step_; }
  const std::vector<session::StepRange>& differingSteps() const { return alignment_.steps(); }
  const session::ProtocolAlignment& alignment() const { return alignment_; }
  // The alignment is up to date with both texts, and both copies are made and stand at the
  // selected step (where their histories hold it).
  bool settled() const;
  // Both views have read their protocols once (in the window's first turns of the event loop,
  // one view a turn: a view's first reading of a long protocol takes a while).
  bool viewsRead() const { return viewsRead_; }
  LogTextView* view(int side) const { return views_[side]; }
  ShaftView* picture(int side) const { return moments_[side].picture; }
  insight::StateGraph* graph(int side) const { return moments_[side].graph; }
  QLabel* caption(int side) const { return moments_[side].caption; }
  const session::Session& other() const { return *other_; }
  // The copy whose moment a side's picture and graph show.
  const session::Session& copy(int side) const { return *moments_[side].copy; }

 private:
  // One side's copy of its session, the picture and the graph that show it.
  struct Moment {
    std::unique_ptr<session::Session> copy;
    std::unique_ptr<session::Player> player;  // while the copy is being made
    std::string text;                         // the commands it was made from
    ShaftView* picture = nullptr;
    insight::StateGraph* graph = nullptr;
    QLabel* caption = nullptr;
  };
  const ProtocolWatch& watch(int side) const;
  session::ProtocolAlignment::Text Text(int side) const;
  std::uint32_t Unmarked(int side) const;
  void CompareSlice();
  void MarkDifferences();
  void Follow(int from);
  void ShowStepIn(int side, std::uint32_t k);
  void UpdateStatus();
  // The copy of side's session is made again from `text`, a slice at a time.
  void MakeCopy(int side, std::string text);
  void CopySlice();
  // The copy of the window's session is made again when that session changed.
  void CheckMainCopy();
  // Both copies to the selected step, and their pictures and graphs.
  void ShowMoments();

  SessionModel& main_;
  std::unique_ptr<session::Session> other_;
  LogTextView* views_[2] = {nullptr, nullptr};
  QLabel* status_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* previous_ = nullptr;
  session::ProtocolAlignment alignment_;
  std::uint64_t markedRevision_ = ~std::uint64_t{0};
  QTimer compareTimer_;
  Moment moments_[2];
  QTimer copyTimer_;
  QTimer mainCopyCheck_;
  std::uint32_t step_ = 0;
  bool viewsRead_ = false;
  bool stepChosen_ = false;  // by the user, or by Next or Previous difference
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
