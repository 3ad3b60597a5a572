#include "app/SimulatorApp.h"

#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/Settings.h"

namespace vantrel {

SimulatorApp::SimulatorApp(std::uint32_t seed) : random_(seed), sim_(random_) {}

int SimulatorApp::Run() {
  {
    MainDialog dialog(sim_);
    WindowPlaces places(dialog, *dialog.logWindow());
    main_ = &dialog;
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
