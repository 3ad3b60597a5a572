// The shaft picture: building, doors, cabin, floor call buttons and passenger figures.
#pragma once

#include <QWidget>
#include <functional>

#include "model/Simulator.h"

namespace vantrel {

class ShaftView : public QWidget {
  Q_OBJECT
 public:
  // Creates the picture in its host: the eight call buttons, the automata's protocol
  // switches on, indents 1/4/4, then the model's reset (Simulator::Start).
  ShaftView(Simulator& sim, QWidget* parent);
  ~ShaftView() override;

  // After a step: show the current state (throttled to at most one paint every 40 ms; a
  // skipped paint is made later by the event loop).
  void RedrawNow();
  // Repaint the call buttons; show and place the figures of all waiting passengers.
  void RefreshButtonsAndQueues();
  // After a reset: the whole picture is repainted.
  void InvalidateAll();
  // Passenger figures follow the model: created hidden, hidden at boarding, destroyed.
  void HumanEntered(const Human& h);
  void HumanBoarded(const Human& h);
  void HumanRemoved(const Human& h);
  // Clears the hover mark of every call button (pointer moved elsewhere).
  void ClearHover();

  // Called when the user right-clicks a passenger's figure.
  std::function<void(const Human&)> showProperties;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Simulator& sim_;
};

}  // namespace vantrel
