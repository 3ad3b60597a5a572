// The windows' exports: the state graphs in their three formats, the plots as PNG and SVG at the
// size asked, each named in the window's note, and a failed save that leaves nothing behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <functional>

#include "InsightRig.h"
#include "app/insight/ExportFile.h"
#include "app/insight/StateGraph.h"
#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "automata/GraphExport.h"

namespace vantrel::insighttest {
namespace {

using insight::StatesWindow;
using insight::StatisticsWindow;

QByteArray Read(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// The name of the document's root element, or empty when the XML is not well-formed.
QString XmlRoot(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  QString root;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && root.isEmpty())
      root = xml.name().toString();
  return xml.hasError() ? QString() : root;
}

QString NoteOf(QWidget& w) {
  QLabel* note = insight::SavedNote(&w);
  return note && note->isVisible() ? note->text() : QString();
}

// Runs action while closing any message box it opens; returns the box's text.
QString CaptureMessageBox(const std::function<void()>& action) {
  QString text;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  poll.start();
  action();
  return text;
}

void RunAWhile(InsightRig& rig) {
  rig.Add(0, 4, 600, 0, "P1");
  for (int i = 0; i < 60; ++i) rig.Step();
  rig.Flush();
}

TEST(Export, StateGraphsInTheThreeFormatsWithTheShownMarks) {
  InsightRig rig;
  StatesWindow& w = rig.insight->States();
  rig.insight->ShowStatesWindow();
  RunAWhile(rig);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  GraphMarks marks;
  for (int a = 0; a < 3; ++a) {
    marks.states[static_cast<std::size_t>(a)] = w.graph().ShownState(a);
    marks.arcs[static_cast<std::size_t>(a)] = w.graph().ShownArc(a);
  }
  ASSERT_NE(GraphsSvg(marks), GraphsSvg());

  const QString svg = dir.filePath(QStringLiteral("a.svg"));
  ASSERT_TRUE(w.ExportGraphs(GraphFormat::kSvg, svg));
  EXPECT_EQ(NoteOf(w), QStringLiteral("Saved ") + svg);
  const QByteArray svgBytes = Read(svg);
  EXPECT_EQ(XmlRoot(svgBytes), QStringLiteral("svg"));
  EXPECT_EQ(svgBytes.toStdString(), GraphsSvg(marks));

  const QString scxml = dir.filePath(QStringLiteral("a.scxml"));
  ASSERT_TRUE(w.ExportGraphs(GraphFormat::kScxml, scxml));
  EXPECT_EQ(NoteOf(w), QStringLiteral("Saved ") + scxml);
  EXPECT_EQ(XmlRoot(Read(scxml)), QStringLiteral("scxml"));

  // The context menu's item asks for the file and writes it.
  const QString dot = dir.filePath(QStringLiteral("a.dot"));
  QString offered;
  insight::SetExportPathAsker(
      [&](QWidget*, const QString& name, const QStringList&, const QString&) {
        offered = name;
        return dot;
      });
  emit w.graph().exportRequested(GraphFormat::kDot);
  insight::SetExportPathAsker({});
  EXPECT_EQ(offered, QStringLiteral("automata.dot"));
  // After the comment lines that head it, the document is one digraph.
  QList<QByteArray> lines = Read(dot).split('\n');
  while (!lines.isEmpty() && lines.front().startsWith("//")) lines.pop_front();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.front().startsWith("digraph ")) << lines.front().toStdString();
  EXPECT_EQ(Read(dot).toStdString(), GraphsDot());
  EXPECT_EQ(NoteOf(w), QStringLiteral("Saved ") + dot);
}

TEST(Export, PlotsAsPngAndSvgAtTheSizeAsked) {
  InsightRig rig;
  StatisticsWindow& w = rig.insight->Statistics();
  rig.insight->ShowStatisticsWindow();
  RunAWhile(rig);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  const QString png = dir.filePath(QStringLiteral("height.png"));
  ASSERT_TRUE(w.ExportPlot(StatisticsWindow::kHeightPlot, png, QSize(640, 360)));
  EXPECT_EQ(NoteOf(w), QStringLiteral("Saved ") + png);
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(640, 360));
  // Something was drawn: not every pixel is the background.
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  int dark = 0;
  for (int y = 0; y < gray.height(); ++y)
    for (int x = 0; x < gray.width(); ++x) dark += qGray(gray.pixel(x, y)) < 128;
  EXPECT_GT(dark, 100);

  const QString svg = dir.filePath(QStringLiteral("waiting.svg"));
  ASSERT_TRUE(w.ExportPlot(StatisticsWindow::kWaitingPlot, svg, QSize(800, 500)));
  EXPECT_EQ(NoteOf(w), QStringLiteral("Saved ") + svg);
  const QByteArray bytes = Read(svg);
  EXPECT_EQ(XmlRoot(bytes), QStringLiteral("svg"));
  EXPECT_TRUE(bytes.contains("viewBox=\"0 0 800 500\"")) << bytes.left(600).toStdString();
}

// A folder that cannot be written to: an error box names the file, and nothing is left.
TEST(Export, AFailedSaveShowsTheErrorAndLeavesNoFile) {
  InsightRig rig;
  StatesWindow& states = rig.insight->States();
  StatisticsWindow& stats = rig.insight->Statistics();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("missing"));
  const QString svg = folder + QStringLiteral("/a.svg");
  const QString png = folder + QStringLiteral("/a.png");
  bool ok = true;
  QString box = CaptureMessageBox([&] { ok = states.ExportGraphs(GraphFormat::kSvg, svg); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(box.contains(svg)) << box.toStdString();
  EXPECT_TRUE(NoteOf(states).isEmpty());
  ok = true;
  box = CaptureMessageBox(
      [&] { ok = stats.ExportPlot(StatisticsWindow::kHeightPlot, png, QSize(100, 100)); });
  EXPECT_FALSE(ok);
  EXPECT_TRUE(box.contains(png)) << box.toStdString();
  EXPECT_TRUE(NoteOf(stats).isEmpty());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace vantrel::insighttest
