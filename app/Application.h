// The program's QApplication: a command that runs out of memory ends in a message box, and the
// program goes on, instead of an abort.
#pragma once

#include <QApplication>

namespace vantrel {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vantrel
