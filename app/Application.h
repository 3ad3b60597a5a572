// The program's QApplication: a command that runs out of memory ends in a message box, and the
// program goes on, instead of an abort.
#pragma once

#include <QApplication>
#include <functional>

namespace vantrel {

// Runs deliver (one event's delivery); a std::bad_alloc from it becomes an error message box and
// counts as handled. Returns what deliver returned.
bool DeliverReportingOutOfMemory(const std::function<bool()>& deliver);

class Application : public QApplication {
 public:
  Application(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vantrel
