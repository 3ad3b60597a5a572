/*
 * Creates the session model first, runs the main window on it, and deletes the model last.
 */
#include "app/SimulatorApp.h"

#include <QTimer>

#include "app/LogDialog.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "app/Settings.h"

namespace vantrel {

SimulatorApp::SimulatorApp(std::uint32_t seed) : model_(std::make_unique<SessionModel>(seed)) {
  storeProblem_ = model_->UseProtocolStoreFromEnvironment();
}

SimulatorApp::~SimulatorApp() = default;

int SimulatorApp::Run() {
  {
    // The inner block destroys the dialog, which works on the model, before ExitInstance deletes
    // that model.
    MainDialog dialog(*model_);
    WindowPlaces places(dialog, *dialog.logWindow());
    main_ = &dialog;
    // A zero timer fires once exec runs the event loop, so the message comes over the open window.
    if (!storeProblem_.empty())
      QTimer::singleShot(0, &dialog,
                         [this] { model_->ShowMessage(MessageIcon::kWarning, storeProblem_); });
    if (!openAtStart_.isEmpty())
      QTimer::singleShot(0, &dialog, [this, path = openAtStart_] { model_->OpenSession(path); });
    dialog.exec();
    main_ = nullptr;
    places.Save();
  }
  return ExitInstance();
}

int SimulatorApp::ExitInstance() {
  model_.reset();
  return 0;
}

}  // namespace vantrel
