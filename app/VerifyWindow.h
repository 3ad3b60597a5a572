// Model → "Verify...": the verifier's window. It asks for the world (buttons, or humans with K
// passengers at once and their patience values), the timeouts (the model's own, or all set to
// one value before the first step), the properties (the built-in invariants, the user's
// `always` and `reach` conditions and `serve`) and the limits; it searches from the model as it
// stands on worker threads, with the figures shown a few times a second and Cancel; then it
// lists the verdicts, and "Open" on a verdict with a trace opens the trace as a session. The
// coverage of the last search goes to the States window, which draws it over its graphs.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "session/Verify.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTemporaryDir;

namespace vantrel {

class SessionModel;
namespace insight {
class Insight;
}

class VerifyWindow : public QWidget {
  Q_OBJECT
 public:
  // The figures of a search that goes on are shown this often.
  static constexpr int kProgressIntervalMs = 200;

  // Both must outlive the window.
  VerifyWindow(SessionModel& model, insight::Insight& insight, QWidget* parent = nullptr);
  ~VerifyWindow() override;

  // Reads the form and starts a search from the model as it stands. False, with a message
  // saying why and nothing started, when the form or the model does not allow it.
  bool Start();
  // The search that goes on ends soon with what it has, marked incomplete.
  void Cancel();
  bool running() const { return job_ != nullptr; }
  // The last search's result, once it has ended.
  const std::optional<session::VerifyResult>& result() const { return result_; }
  // Writes the traces (to a folder of the window's own) and opens the trace of the verdict in
  // that row of the table as a session; false when it has none or it could not be opened.
  bool OpenTrace(int row);
  // Writes every trace of the last result into the folder; false (with a message) on failure.
  bool SaveTraces(const QString& folder);

  // The form, as the options it makes; the fault, naming the field, when it makes none.
  std::optional<QString> ReadOptions(session::VerifyOptions& options) const;

  QTableWidget* verdicts() const { return table_; }
  QLabel* status() const { return status_; }

 signals:
  // A search has ended and its result is shown.
  void finished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Job;
  void OnFinished();
  void ShowProgress();
  void ShowResult();
  void ShowCoverage();
  // The history's counts of the arcs taken up to the moment shown, after the changes told.
  void UpdateTakenCounts(unsigned changes);
  void UpdateControls();
  void Refuse(const QString& why);

  SessionModel& model_;
  insight::Insight& insight_;
  QRadioButton* worldButtons_ = nullptr;
  QRadioButton* worldHumans_ = nullptr;
  QSpinBox* humans_ = nullptr;
  QLineEdit* patience_ = nullptr;
  QRadioButton* timeoutsCurrent_ = nullptr;
  QRadioButton* timeoutsAll_ = nullptr;
  QSpinBox* timeoutValue_ = nullptr;
  std::array<QCheckBox*, 4> builtins_{};
  QPlainTextEdit* always_ = nullptr;
  QPlainTextEdit* reach_ = nullptr;
  QSpinBox* serve_ = nullptr;
  QLineEdit* maxStates_ = nullptr;
  QLineEdit* depth_ = nullptr;
  QSpinBox* threads_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* saveTraces_ = nullptr;
  QLabel* status_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTimer progressTimer_;
  QElapsedTimer searching_;  // since the search that goes on began

  std::unique_ptr<Job> job_;
  std::optional<session::VerifyResult> result_;
  std::unique_ptr<QTemporaryDir> traces_;  // where Open writes the traces of the last result
  bool tracesWritten_ = false;
  bool cancelling_ = false;     // Cancel was asked for the search that goes on
  bool coverageGiven_ = false;  // the States window has a search's coverage
  // The counts given to it, up to step countsThrough_; none while !countsValid_.
  std::array<std::vector<std::uint32_t>, 3> counts_;
  std::uint32_t countsThrough_ = 0;
  bool countsValid_ = false;
};

// Adds "Verify..." to the Model menu before its last item (Exit); it shows the window.
QAction* AddVerifyItem(QMenu* model, VerifyWindow* window);

}  // namespace vantrel
