// The Compare window: the window's session beside a second one run from a scenario, aligned by
// step, with Next and Previous difference.
#include <QFile>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "app/CompareWindow.h"
#include "app/logview/LogTextView.h"
#include "protocol/StepBlocks.h"

namespace vantrel {
namespace {

class CompareWindowTest : public test::MainWindowTest {
 protected:
  QString Write(const char* name, const std::string& text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
  }
  // The window's session runs `mine`, the Compare window shows it beside `other`.
  CompareWindow* Compare(const std::string& mine, const std::string& other) {
    EXPECT_TRUE(model.OpenSession(Write("mine.scenario", mine)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.running(); }, 20000));
    EXPECT_NE(CompareWithFile(model, Write("other.scenario", other), window.get()), nullptr);
    CompareWindow* w = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (w = window->findChild<CompareWindow*>()) != nullptr; }, 20000));
    return w;
  }
  // The offset of step k's begin marker line in a protocol.
  static std::size_t BlockOf(std::string_view text, std::uint32_t k) {
    StepBlocks blocks(text, 0, 0);
    for (StepBlock b; blocks.Next(b);)
      if (b.step == k) return b.begin;
    ADD_FAILURE() << "no block of step " << k;
    return 0;
  }
  QTemporaryDir dir;
};

// A call made after step 10 in one and after step 20 in the other: they are the same up to
// step 10 and differ from step 11 on.
TEST_F(CompareWindowTest, NextAndPreviousDifferenceGoToTheDifferingSteps) {
  CompareWindow* w = Compare("step 10\ncall down 4\nstep 30\n", "step 20\ncall down 4\nstep 20\n");
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->differingSteps().empty());
  EXPECT_EQ(w->differingSteps().front().first, 11u);
  w->ShowStep(3);
  EXPECT_FALSE(w->PreviousDifference());
  ASSERT_TRUE(w->NextDifference());
  EXPECT_EQ(w->SelectedStep(0), 11u);
  EXPECT_EQ(w->SelectedStep(1), 11u);
  ASSERT_TRUE(w->NextDifference());
  EXPECT_EQ(w->SelectedStep(0), 12u);
  EXPECT_EQ(w->SelectedStep(1), 12u);
  ASSERT_TRUE(w->PreviousDifference());
  EXPECT_EQ(w->SelectedStep(0), 11u);
  EXPECT_EQ(w->SelectedStep(1), 11u);
  EXPECT_FALSE(w->PreviousDifference());
  // The same on F8 and Shift+F8, with the focus in a view.
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w));
  QTest::qWait(50);  // the activation's own events come after it
  w->view(1)->setFocus();
  QTest::keyClick(w->view(1), Qt::Key_F8);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->SelectedStep(0) == 12u; }, 2000));
  EXPECT_EQ(w->SelectedStep(1), 12u);
  QTest::keyClick(w->view(1), Qt::Key_F8, Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->SelectedStep(0) == 11u; }, 2000));
}

TEST_F(CompareWindowTest, StepsStayAlignedAcrossAClearInOne) {
  CompareWindow* w =
      Compare("step 10\ncall down 4\nstep 30\n", "step 10\ncall down 4\nstep 5\nclear\nstep 25\n");
  ASSERT_NE(w, nullptr);
  const std::string_view mine = sim.protocol().Bytes();
  const std::string_view other = w->other().model().protocol().Bytes();
  // Selecting step 20 in one view shows step 20's begin line in the other, at another row.
  w->view(0)->ShowOffset(BlockOf(mine, 20));
  EXPECT_EQ(w->SelectedStep(1), 20u);
  EXPECT_EQ(w->view(1)->offsetOf(w->view(1)->cursorPosition()), BlockOf(other, 20));
  EXPECT_NE(w->view(1)->cursorPosition().line, w->view(0)->cursorPosition().line);
  // And the other way.
  w->view(1)->ShowOffset(BlockOf(other, 33));
  EXPECT_EQ(w->view(0)->offsetOf(w->view(0)->cursorPosition()), BlockOf(mine, 33));
  // The steps the cleared one lacks differ; those after the clear are the same.
  ASSERT_EQ(w->differingSteps().size(), 1u);
  EXPECT_EQ(w->differingSteps().front().first, 1u);
  EXPECT_LT(w->differingSteps().front().last, 20u);
}

}  // namespace
}  // namespace vantrel
