#include "app/SimulatorApp.h"

#include <QTimer>

#include "app/MainDialog.h"
#include "app/SessionControls.h"

namespace vantrel {

SimulatorApp::SimulatorApp(std::uint32_t seed) : sim_(random_) { random_.Seed(seed); }

int SimulatorApp::Run() {
  {
    MainDialog dialog(sim_);
    main_ = &dialog;
    if (!openAtStart_.isEmpty())
      QTimer::singleShot(0, &dialog,
                         [&dialog, path = openAtStart_] { dialog.session().openSession(path); });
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
