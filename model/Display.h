// What the simulation asks of a display. Every operation only refreshes what is shown; the
// default implementation does nothing, which is how the model runs without a window.
#pragma once

#include <string_view>

namespace vantrel {

struct Human;

enum class MessageIcon { kWarning, kError };

class Display {
 public:
  virtual ~Display() = default;
  // Show the run record's fields in the main window (counters, boxes, switches).
  virtual void ShowRecord() {}
  // Draw the shaft at once after a step.
  virtual void RedrawShaft() {}
  // Repaint the call buttons and show and place the waiting passengers' figures.
  virtual void RefreshButtonsAndQueues() {}
  // Mark the whole picture for repainting (after a reset).
  virtual void InvalidateShaft() {}
  // The protocol has grown during a step: a visible log shows it again.
  virtual void RefreshLog() {}
  // A passenger joined a floor queue: his figure is created, hidden.
  virtual void HumanEntered(const Human&) {}
  // A passenger boarded: his figure is hidden.
  virtual void HumanBoarded(const Human&) {}
  // A passenger is about to be destroyed: his figure goes with him.
  virtual void HumanRemoved(const Human&) {}
  // A message box with an OK button.
  virtual void ShowMessage(MessageIcon, std::string_view /*utf8 text*/) {}
};

}  // namespace vantrel
