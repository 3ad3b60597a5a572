#include "app/SimulatorApp.h"

#include "app/MainDialog.h"

namespace vantrel {

SimulatorApp::SimulatorApp(std::uint32_t seed) : sim_(random_) { random_.Seed(seed); }

int SimulatorApp::Run() {
  {
    MainDialog dialog(sim_);
    main_ = &dialog;
    dialog.exec();
    main_ = nullptr;
  }
  return ExitInstance();
}

int SimulatorApp::ExitInstance() {
  sim_.SetDisplay(nullptr);
  sim_.ClearHumanLists();
  return 0;
}

}  // namespace vantrel
