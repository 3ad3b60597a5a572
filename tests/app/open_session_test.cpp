// Opening a session from what is not a plain file, and the progress windows of long runs: the
// window never waits inside a read, stops reading at the first NUL byte, can give up on a FIFO
// that has no writer, and puts its progress window where the user looks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/SessionFile.h"
#include "model/Snapshot.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using namespace res;
using session::Command;

class OpenSessionTest : public test::MainWindowTest {
 protected:
  void WaitIdle() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 20000));
  }
  QString MakeFifo() {
    const QString path = dir.filePath("session.fifo");
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
  }
  // What the user sees of the session; a read that changes nothing leaves all of it.
  struct Seen {
    std::string protocol, lines;
    std::uint32_t latest;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  Seen Now() const {
    return {Protocol(), model.session().ScenarioText(), model.session().Latest()};
  }
  QTemporaryDir dir;
};

TEST_F(OpenSessionTest, DevZeroIsReadOnlyToItsFirstNulAndRefused) {
  ClickControl(IDC_STEP);
  const Seen before = Now();
  model.OpenSession(QStringLiteral("/dev/zero"));
  WaitIdle();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MessageIcon::kError);
  EXPECT_TRUE(messages.shown[0].text.contains("line 1: the text holds a NUL byte"))
      << messages.shown[0].text.toStdString();
  EXPECT_TRUE(Now() == before);
  EXPECT_TRUE(Button(IDC_STEP)->isEnabled());
}

TEST_F(OpenSessionTest, AFifoFedLaterOpensWhileTheWindowWaits) {
  const QString path = MakeFifo();
  ASSERT_TRUE(model.OpenSession(path)) << "the open waits without blocking";
  EXPECT_TRUE(model.reading());
  EXPECT_FALSE(Button(IDC_STEP)->isEnabled()) << "nothing else starts while it waits";
  ASSERT_NE(model.progress(), nullptr) << "the wait shows with its Cancel";
  EXPECT_TRUE(model.progress()->isVisible());
  QTest::qWait(50);
  EXPECT_TRUE(model.reading()) << "no writer yet is no end of the file";

  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const std::string text = "seed 9\nlive on\nstep 40\ncabin 3\nstep 5\n";
  ASSERT_EQ(::write(fd, text.data(), 14), 14);
  QTest::qWait(30);
  EXPECT_TRUE(model.reading()) << "half a file is not the file";
  ASSERT_EQ(::write(fd, text.data() + 14, text.size() - 14),
            static_cast<ssize_t>(text.size() - 14));
  ::close(fd);
  WaitIdle();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(sim.record().modelTime, 46u);
  EXPECT_EQ(model.progress(), nullptr);
  const std::string saved = SessionText(model.session(), QDateTime());
  EXPECT_NE(saved.find("seed 9\nlive on\nstep 40\ncabin 3\nstep 5\n"), std::string::npos) << saved;
}

TEST_F(OpenSessionTest, CancelOnAFifoWithNoWriterChangesNothing) {
  ClickControl(IDC_STEP);
  ClickControl(IDC_STEP);
  const Seen before = Now();
  const QString path = MakeFifo();
  ASSERT_TRUE(model.OpenSession(path));
  ASSERT_NE(model.progress(), nullptr);
  QTest::qWait(30);
  auto* cancel = model.progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  test::Click(cancel);
  EXPECT_FALSE(model.running());
  EXPECT_FALSE(model.reading());
  EXPECT_EQ(model.progress(), nullptr);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(Now() == before);
  EXPECT_TRUE(Button(IDC_STEP)->isEnabled());
  // A writer that comes after the Cancel reaches nobody.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
  EXPECT_LT(fd, 0) << "the FIFO was closed";
  if (fd >= 0) ::close(fd);
}

TEST_F(OpenSessionTest, TheProgressWindowIsCentredOnTheMainWindow) {
  const QString longFile = dir.filePath("long.scenario");
  {
    QFile f(longFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("live on\nstep 4000000000\n");
  }
  const QString fifo = MakeFifo();
  const struct {
    const char* name;
    std::function<void()> start;
  } runs[] = {
      {"Pass",
       [&] {
         Type(IDC_STEPS, "4000000000");
         ClickControl(IDC_PASS);
       }},
      {"Opening a session", [&] { model.OpenSession(longFile); }},
      {"Waiting for a FIFO", [&] { model.OpenSession(fifo); }},
  };
  window->move(420, 260);
  for (const auto& run : runs) {
    run.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() != nullptr; }, 5000)) << run.name;
    QTest::qWait(20);
    const QPoint centre = model.progress()->geometry().center();
    const QPoint mainCentre = window->geometry().center();
    // A window put in a corner or left where it was would be hundreds of pixels off; the label
    // it shows as it runs may change its size by a few pixels before it is centred again.
    EXPECT_LE((centre - mainCentre).manhattanLength(), 24)
        << run.name << ": at " << centre.x() << "," << centre.y() << ", main window's centre "
        << mainCentre.x() << "," << mainCentre.y();
    model.StopRun(RunDriver::End::kCancelled);
    WaitIdle();
  }
}

TEST_F(OpenSessionTest, AutoKeepsOneProgressWindowForTheWholeRun) {
  Do(Command::WriteLog(false));
  ClickControl(IDC_LIVE);
  Type(IDC_STEPS, "3000000");  // a pass long enough to show its progress
  Type(IDC_PAUSE, "0.5");
  ClickControl(IDC_AUTO);
  // Generous waits: on a loaded machine a pass of millions of steps may take a while.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.progress() != nullptr; }, 60000));
  const QPointer<QProgressDialog> first = model.progress();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.autoTimerActive(); }, 180000));
  EXPECT_EQ(model.progress(), first.data()) << "between passes";
  EXPECT_TRUE(first && first->isVisible()) << "between passes";
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.running(); }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.record().modelTime > 3000001; }, 60000));
  EXPECT_EQ(model.progress(), first.data()) << "in the next pass";
  ClickControl(IDC_AUTO);
  WaitIdle();
  EXPECT_EQ(model.progress(), nullptr) << "Auto off closes it";
  QTest::qWait(10);
  EXPECT_TRUE(first.isNull() || !first->isVisible());
}

}  // namespace
}  // namespace vantrel
