// Renders the shaft picture with a few waiting and riding passengers to a PNG file.
// Usage: vantrel-shaft-snapshot OUTPUT.png
#include <QApplication>
#include <cstdio>

#include "ViewFixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  vantrel::viewtest::ShaftRig rig;
  rig.Add(2, 4);
  rig.Add(0, 3);
  rig.Add(0, 2);
  rig.Add(3, 1);
  rig.Steps(70);  // the first passenger has boarded and the cabin is on its way up
  rig.Add(0, 4);
  rig.Add(4, 0);
  rig.view->downButton(2).click();
  const QImage image = rig.Paint();
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
