// A model wired to a shaft picture as the main window wires them, for the view's tests: the
// picture draws anew after each change, and a call button's click places the call.
#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <memory>
#include <string>

#include "model/Simulator.h"
#include "view/HumanFigure.h"
#include "view/ShaftView.h"

namespace vantrel::viewtest {

// Asks the picture to draw anew whenever the model changed what it shows; in the program the
// session model asks, at most every 40 ms during a run.
class ForwardingDisplay : public Display {
 public:
  ShaftView* view = nullptr;
  void RedrawShaft() override { Refresh(); }
  void RefreshButtonsAndQueues() override { Refresh(); }
  void InvalidateShaft() override { Refresh(); }
  void HumanBoarded(const Human&) override { Refresh(); }
  void HumanRemoved(const Human&) override { Refresh(); }

 private:
  void Refresh() {
    if (view) view->Refresh();
  }
};

struct ShaftRig {
  ScriptedRandom random;
  ForwardingDisplay display;
  Simulator sim{random, &display};
  std::unique_ptr<ShaftView> view;

  ShaftRig() {
    view = std::make_unique<ShaftView>(sim, nullptr);
    QObject::connect(view.get(), &ShaftView::callRequested,
                     [this](bool up, int floor) { sim.OnFloorCall(up, floor); });
    sim.Start();
    display.view = view.get();
    view->setFixedSize(ShaftGeometry::kClientWidth, ShaftGeometry::kClientHeight);
  }
  ~ShaftRig() {
    display.view = nullptr;
    view.reset();
  }

  // Shows the picture as a window of its own, ready for pointer input.
  bool Show() {
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) return false;
    QCoreApplication::processEvents();
    return true;
  }

  // A passenger added by the user who enters at once.
  void Add(int from, int to, std::uint32_t patience = 600, std::string name = {}) {
    sim.OnAddHuman([&](Human& h) {
      h.currentFloor = static_cast<std::uint8_t>(from);
      h.targetFloor = static_cast<std::uint8_t>(to);
      h.waitFor = patience;
      if (!name.empty()) h.name = name;
      return true;
    });
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) sim.OnStep();
  }
  // A full paint of the current state, buttons included.
  QImage Paint() { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace vantrel::viewtest
