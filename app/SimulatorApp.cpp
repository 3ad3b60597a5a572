#include "app/SimulatorApp.h"

#include <QTimer>

#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionControls.h"
#include "app/Settings.h"
#include "protocol/Store.h"

namespace vantrel {

SimulatorApp::SimulatorApp(std::uint32_t seed) : sim_(random_) {
  random_.Seed(seed);
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  std::string why;
  if (!sim_.UseProtocolStore(settings, &why) && !why.empty())
    problem += (problem.empty() ? "" : "\n") + why + "; the protocol is kept in memory.";
  storeProblem_ = problem;
}

int SimulatorApp::Run() {
  {
    MainDialog dialog(sim_);
    WindowPlaces places(dialog, *dialog.logWindow());
    main_ = &dialog;
    if (!storeProblem_.empty())
      QTimer::singleShot(0, &dialog, [this, &dialog] {
        dialog.ShowMessage(MessageIcon::kWarning, storeProblem_);
      });
    if (!openAtStart_.isEmpty())
      QTimer::singleShot(0, &dialog,
                         [&dialog, path = openAtStart_] { dialog.session().openSession(path); });
    dialog.exec();
    main_ = nullptr;
    places.Save();
  }
  return ExitInstance();
}

int SimulatorApp::ExitInstance() {
  sim_.SetDisplay(nullptr);
  sim_.ClearHumanLists();
  return 0;
}

}  // namespace vantrel
