// A model wired to a shaft picture the way the main window wires them, for the view's tests.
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

// Forwards the model's display calls to the picture, as the main window does.
class ForwardingDisplay : public Display {
 public:
  ShaftView* view = nullptr;
  void RedrawShaft() override {
    if (view) view->RedrawNow();
  }
  void RefreshButtonsAndQueues() override {
    if (view) view->RefreshButtonsAndQueues();
  }
  void InvalidateShaft() override {
    if (view) view->InvalidateAll();
  }
  void HumanEntered(const Human& h) override {
    if (view) view->HumanEntered(h);
  }
  void HumanBoarded(const Human& h) override {
    if (view) view->HumanBoarded(h);
  }
  void HumanRemoved(const Human& h) override {
    if (view) view->HumanRemoved(h);
  }
};

struct ShaftRig {
  ScriptedRandom random;
  ForwardingDisplay display;
  Simulator sim{random, &display};
  std::unique_ptr<ShaftView> view;

  ShaftRig() {
    view = std::make_unique<ShaftView>(sim, nullptr);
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
