// Opening a long session in the window: a session of COMMANDS commands (alternating `live on`
// and `live off`, each a change to the model, then `step 2` and `goto 1`) is opened in a main
// window, and the process's peak resident memory is set against the same window opening a
// one-command session. What it takes beyond that and beyond the session's text, per command,
// is the cost of a recorded command.
//   QT_QPA_PLATFORM=offscreen session_window_bench [COMMANDS]
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/DialogBuilder.h"
#include "app/MainDialog.h"
#include "app/SessionModel.h"
#include "bench/BenchTable.h"
#include "model/Simulator.h"

namespace {

long StatusKiB(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) {
      kib = std::strtol(line + n, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kib;
}

std::string SessionOf(unsigned long commands) {
  std::string text;
  text.reserve(commands * 9 + 32);
  for (unsigned long i = 0; i < commands; ++i) text += i % 2 == 0 ? "live on\n" : "live off\n";
  text += "step 2\ngoto 1\n";
  return text;
}

// In a process of its own: opens the file in a window and prints its peak resident KiB, or
// fails.
int OpenInWindow(int argc, char** argv, const char* path, unsigned long commands) {
  using namespace vantrel;
  QApplication app(argc, argv);
  UseProgramStyle();
  SessionModel model(20261222);
  MainDialog window(model);
  window.show();
  QApplication::processEvents();
  if (!model.OpenSession(QString::fromLocal8Bit(path))) return 2;
  if (!QTest::qWaitFor([&] { return !model.running(); }, 600000)) return 2;
  // Every command made, then the move back to step 1.
  if (model.model().record().modelTime != 1 || model.session().Latest() != 3) {
    std::fprintf(stderr, "session_window_bench: the session did not open whole (%lu commands)\n",
                 commands);
    return 2;
  }
  std::printf("%ld\n", StatusKiB("VmHWM:"));
  return 0;
}

// The peak KiB of a child opening `commands` commands; -1 when it failed.
long PeakOpening(const char* self, const QString& folder, unsigned long commands,
                 std::size_t* textBytes) {
  const QString path = QDir(folder).filePath(QStringLiteral("s%1.scenario").arg(commands));
  {
    const std::string text = SessionOf(commands);
    *textBytes = text.size();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
      return -1;
  }
  const std::string command = std::string("'") + self + "' --child '" +
                              QFile::encodeName(path).toStdString() + "' " +
                              std::to_string(commands);
  std::FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  if (::pclose(child) != 0) kib = -1;
  QFile::remove(path);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    int qtArgc = 1;
    return OpenInWindow(qtArgc, argv, argv[2], std::strtoul(argv[3], nullptr, 10));
  }
  const unsigned long commands = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000000;
  QTemporaryDir dir;
  if (!dir.isValid()) return 2;
  std::size_t smallText = 0, bigText = 0;
  const long small = PeakOpening(argv[0], dir.path(), 1, &smallText);
  const long big = PeakOpening(argv[0], dir.path(), commands, &bigText);
  if (small < 0 || big < 0) {
    std::fprintf(stderr, "session_window_bench: a window failed to open its session\n");
    return 2;
  }
  const double beyond = static_cast<double>(big - small) * 1024.0 - static_cast<double>(bigText);
  const double perCommand = beyond / static_cast<double>(commands);
  std::printf("session of %lu commands, %zu bytes of text: peak %ld KiB against %ld KiB for one\n",
              commands, bigText, big, small);
  vantrel::bench::Print({{"opening a " + std::to_string(commands) +
                              "-command session in the window: peak memory beyond one command's "
                              "and beyond the text, per command",
                          perCommand, " bytes", 16.0}});
  return perCommand <= 16.0 ? 0 : 1;
}
