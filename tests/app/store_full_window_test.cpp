// The window on a disk that fills: run by with_small_store.sh, which puts the protocol's store
// on a small tmpfs, or under a small file-size limit (ulimit -f), which must end nothing. A pass
// or Auto stops after the step that filled the store, "Write log" goes off, a message says why
// and how much was written, and the Log shows every complete line.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/LogDialog.h"
#include "app/logview/LogTextView.h"
#include "protocol/Cp1251.h"
#include "protocol/Store.h"
#include "resources/Templates.h"

namespace vantrel {
namespace {

using namespace res;

class FullStoreWindowTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    const char* dir = std::getenv("VANTREL_STORE_DIR");
    ASSERT_TRUE(dir && std::getenv("VANTREL_SMALL_STORE"))
        << "run this through tests/with_small_store.sh";
    StoreSettings settings;
    settings.folder = dir;
    std::string why;
    ASSERT_TRUE(model.UseProtocolStore(settings, &why)) << why;
    MainWindowTest::SetUp();
  }

  // The run stopped for the full store: switches, message and Log as the user sees them.
  void ExpectStoppedWhenFull(const char* how, const char* cause = nullptr) {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messages.shown.empty(); }, 30000)) << how;
    EXPECT_TRUE(sim.protocol().Full()) << how;
    EXPECT_FALSE(Checked(IDC_WRITE_LOG)) << how;
    EXPECT_EQ(sim.record().writeLog, 0) << how;
    EXPECT_FALSE(Checked(IDC_AUTO)) << how;
    EXPECT_TRUE(Button(IDC_PASS)->isEnabled()) << how;
    EXPECT_LT(sim.record().modelTime, 1000000u) << how << ": the run stopped early";
    ASSERT_EQ(messages.shown.size(), 1u) << how;
    const std::string text = messages.shown[0].text.toStdString();
    EXPECT_NE(text.find("The protocol cannot grow: "), std::string::npos) << text;
    EXPECT_NE(text.find("It holds " + std::to_string(sim.protocol().Size()) + " bytes"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Write log\" is off"), std::string::npos) << text;
    if (cause) {
      EXPECT_NE(text.find(cause), std::string::npos) << text;
    }

    const std::string bytes(sim.protocol().Bytes());
    ASSERT_GT(bytes.size(), 100000u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "only complete lines";
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    QTest::qWait(50);  // the Log's refresh after the last step
    LogTextView* view = window->logWindow()->textView();
    EXPECT_EQ(view->lineCount(), lines) << how;
    EXPECT_EQ(view->shownText(), QString::fromStdString(Cp1251ToUtf8(bytes))) << how;

    // With "Write log" off nothing more is written, and no message comes again.
    const std::uint32_t at = sim.record().modelTime;
    window->OnStep();
    EXPECT_EQ(sim.record().modelTime, at + 1);
    EXPECT_EQ(sim.protocol().Bytes(), bytes);
    EXPECT_EQ(messages.shown.size(), 1u);
  }
};

TEST_F(FullStoreWindowTest, APassStopsAtTheFullStore) {
  ClickControl(IDC_LIVE);
  ClickControl(IDC_VIEW_LOG);
  Type(IDC_STEPS, "1000000");
  ClickControl(IDC_PASS);
  ExpectStoppedWhenFull("Pass");
}

TEST_F(FullStoreWindowTest, AutoStopsAtTheFullStore) {
  ClickControl(IDC_LIVE);
  ClickControl(IDC_VIEW_LOG);
  Type(IDC_STEPS, "1000");
  Type(IDC_PAUSE, "0");
  ClickControl(IDC_AUTO);
  ASSERT_TRUE(Checked(IDC_AUTO));
  ExpectStoppedWhenFull("Auto");
}

// Run by a shell that lowered the file-size limit: the store's file meets it, and the process,
// which would get SIGXFSZ, goes on with a full store.
class FileSizeLimitWindowTest : public FullStoreWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("VANTREL_FILE_SIZE_LIMIT")) << "run this under ulimit -f";
    ASSERT_TRUE(folder.isValid());
    StoreSettings settings;
    settings.folder = folder.path().toStdString();
    std::string why;
    ASSERT_TRUE(model.UseProtocolStore(settings, &why)) << why;
    MainWindowTest::SetUp();
  }
  QTemporaryDir folder;
};

TEST_F(FileSizeLimitWindowTest, APassStopsAtTheFileSizeLimit) {
  ClickControl(IDC_LIVE);
  ClickControl(IDC_VIEW_LOG);
  Type(IDC_STEPS, "1000000");
  ClickControl(IDC_PASS);
  ExpectStoppedWhenFull("Pass under ulimit -f", "file-size limit (ulimit -f)");
}

}  // namespace
}  // namespace vantrel
