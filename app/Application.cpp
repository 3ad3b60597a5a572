#include "app/Application.h"

#include <new>

#include "app/MessageBox.h"

namespace vantrel {

bool DeliverReportingOutOfMemory(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (const std::bad_alloc&) {
    ShowMessageBox(QApplication::activeWindow(), MessageIcon::kError,
                   QStringLiteral("Out of memory: the last command could not be completed."));
    return true;
  }
}

// Every event of the program passes here, so this is where a std::bad_alloc from any command
// (a huge dialog value, the Log's index, a passenger) ends: what the command had done stays,
// the rest of it is dropped, and the user is told.
bool Application::notify(QObject* receiver, QEvent* event) {
  return DeliverReportingOutOfMemory([&] { return QApplication::notify(receiver, event); });
}

}  // namespace vantrel
