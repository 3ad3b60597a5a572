// The application: owns the model (protocol, timeouts, passenger lists, lift) for the whole
// run and runs the main window modally; at exit every remaining passenger is deleted.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "model/Random.h"
#include "model/Simulator.h"

namespace vantrel {

class MainDialog;

class SimulatorApp {
 public:
  // The protocol goes to the store the environment names (protocol/Store.h); where that
  // cannot be used it stays in memory, and the window says so when it opens.
  explicit SimulatorApp(std::uint32_t seed = TimeSeed());

  // Runs the main window until Escape, the close box or "Exit" ends it, then cleans up.
  // Returns the process's exit status.
  int Run();
  // A session file to open as soon as the main window shows (the command line's FILE).
  void OpenAtStart(const QString& path) { openAtStart_ = path; }
  // Deletes every passenger still listed: floor queues 0..4, the pending list, the cabin.
  int ExitInstance();

  Simulator& simulator() { return sim_; }
  // The running main window, or null when none runs.
  MainDialog* mainWindow() const { return main_; }

 private:
  // The generator seeded at start-up; a session's rand lines queue values before it.
  ScriptedRandom random_;
  Simulator sim_;
  MainDialog* main_ = nullptr;
  std::string storeProblem_;
  QString openAtStart_;
};

}  // namespace vantrel
