// The "History" window: the range of steps the history holds, a slider over it, the step shown,
// and Back and Forward buttons. It asks the session model for moves and shows where the history
// stands whenever the model says it changed. And the "Go to step" dialog.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vantrel {

class SessionModel;

class HistoryWindow : public QDialog {
  Q_OBJECT
 public:
  // While the slider is dragged, moves are asked for at most this often; the last position is
  // always asked for.
  static constexpr int kMoveIntervalMs = 40;

  HistoryWindow(SessionModel& model, QWidget* parent = nullptr);

  // Shows where the history stands and what can be used now.
  void Refresh();

  QSlider* slider() const { return slider_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* forwardButton() const { return forward_; }
  QLabel* rangeLabel() const { return range_; }
  QLabel* currentLabel() const { return current_; }

 private:
  // The slider's positions stand for steps; a history longer than its range shares positions.
  int PositionOf(std::uint32_t step) const;
  std::uint32_t StepAt(int position) const;
  void OnSliderMoved(int position);
  void SendPending();

  SessionModel& model_;
  QLabel* range_ = nullptr;
  QLabel* current_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  std::uint32_t first_ = 1, latest_ = 1, shown_ = 1;
  bool updating_ = false;  // the slider is set from the history, not by the user
  std::optional<std::uint32_t> pending_;
  QTimer throttle_;
  QElapsedTimer sinceMove_;
};

// "Go to step": asks for a step first..latest, offering `current`. Text that is no number or a
// step out of range is refused with a message and the dialog stays open.
class GotoStepDialog : public QDialog {
  Q_OBJECT
 public:
  GotoStepDialog(std::uint32_t first, std::uint32_t latest, std::uint32_t current,
                 QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  std::uint32_t step() const { return step_; }
  void accept() override;

 private:
  QLineEdit* edit_ = nullptr;
  std::uint32_t first_, latest_, step_;
};

}  // namespace vantrel
