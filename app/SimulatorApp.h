// The application: owns the session model (the random source, the model, the history) for the
// whole run and runs the main window modally; at exit the session goes, and with it every
// remaining passenger.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "model/Random.h"

namespace vantrel {

class MainDialog;
class SessionModel;

class SimulatorApp {
 public:
  // The protocol goes to the store the environment names (protocol/Store.h); where that
  // cannot be used it stays in memory, and the window says so when it opens.
  explicit SimulatorApp(std::uint32_t seed = TimeSeed());
  ~SimulatorApp();

  // Runs the main window until Escape, the close box or "Exit" ends it, then cleans up.
  // Returns the process's exit status.
  int Run();
  // A session file to open as soon as the main window shows (the command line's FILE).
  void OpenAtStart(const QString& path) { openAtStart_ = path; }
  // Ends the session: the model and every passenger still listed (floor queues 0..4, the
  // pending list, the cabin) are deleted.
  int ExitInstance();

  // The session model, or null once the program has ended.
  SessionModel* model() const { return model_.get(); }
  // The running main window, or null when none runs.
  MainDialog* mainWindow() const { return main_; }

 private:
  std::unique_ptr<SessionModel> model_;
  MainDialog* main_ = nullptr;
  std::string storeProblem_;
  QString openAtStart_;
};

}  // namespace vantrel
