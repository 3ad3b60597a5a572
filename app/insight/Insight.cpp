/*
 * Holds the trace and the samples that two tool windows draw from, and makes each window when it
 * is first asked for. Sample adds one point from the simulator's present state per call, and
 * Refresh passes the redraw on to the windows that are visible. Settings are kept here too, so
 * they can be given before the window exists.
 */
#include "app/insight/Insight.h"

#include <QWidget>

#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "model/Simulator.h"
#include "view/WindowPlace.h"

namespace vantrel::insight {

Insight::Insight(const Simulator& sim, Watch watch, QWidget* windowParent)
    : QObject(nullptr), sim_(sim), watch_(std::move(watch)), windowParent_(windowParent) {
  // The callback receives the address of a member, so the destructor calls it again with null
  // before the trace goes.
  if (watch_) watch_(&trace_);
  // The samples start with the state at construction.
  Sample();
}

Insight::~Insight() {
  // The windows read the trace and the samples, which go with this object.
  delete states_.data();
  delete statistics_.data();
  if (watch_) watch_(nullptr);
}

void Insight::Sample() {
  samples_.Push({sim_.record().modelTime, CabinHeight(sim_.shaft().cabinPosition),
                 sim_.record().menOnFloors});
}

void Insight::Refresh() {
  ++refreshes_;
  // A hidden window refreshes itself when it is shown.
  if (states_ && states_->isVisible()) states_->Refresh();
  if (statistics_ && statistics_->isVisible()) statistics_->Refresh();
}

// A window made late takes over the stored settings: after setEnglish(true), it starts in English.
// The connection is made once per window, so each request is passed on once.
StatesWindow& Insight::States() {
  if (!states_) {
    states_ = new StatesWindow(sim_, trace_, windowParent_);
    states_->setEnglish(english_);
    KeepWindowPlace(states_, QStringLiteral("StatesWindow"));
    CloseOnEscape(states_);
    states_->setBreakEnabled(breakEnabled_);
    connect(states_, &StatesWindow::breakRequested, this, &Insight::breakRequested);
  }
  return *states_;
}

void Insight::setEnglish(bool english) {
  english_ = english;
  if (states_) states_->setEnglish(english);
}

void Insight::setBreakEnabled(bool enabled) {
  // Stored even when there is no window, for States to apply later.
  breakEnabled_ = enabled;
  if (states_) states_->setBreakEnabled(enabled);
}

StatisticsWindow& Insight::Statistics() {
  if (!statistics_) {
    statistics_ = new StatisticsWindow(sim_, samples_, windowParent_);
    KeepWindowPlace(statistics_, QStringLiteral("StatisticsWindow"));
    CloseOnEscape(statistics_);
  }
  return *statistics_;
}

void Insight::ShowStatesWindow() { ShowInFront(&States()); }

void Insight::ShowStatisticsWindow() { ShowInFront(&Statistics()); }

}  // namespace vantrel::insight
