// Hears of every step of the session at once, unthrottled, as it is made or replayed: for what
// needs each step, as the Statistics plots' samples do. Everything else follows the session
// model's one throttled change signal.
#pragma once

namespace vantrel {

class StepListener {
 public:
  virtual ~StepListener() = default;
  // A step was made, or replayed on the way to a moment of the past.
  virtual void AfterStep() = 0;
  // The steps heard so far no longer lead to the moment shown: a reset, a new session, or a
  // move in time (whose replay then brings the steps leading to the moment again).
  virtual void StepsForgotten() = 0;
  // The moment to show has been reached, after a reset or a move.
  virtual void MomentShown() = 0;
};

}  // namespace vantrel
