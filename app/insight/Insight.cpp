#include "app/insight/Insight.h"

#include <QWidget>

#include "app/insight/StatesWindow.h"
#include "app/insight/StatisticsWindow.h"
#include "model/Simulator.h"

namespace vantrel::insight {

Insight::Insight(Simulator& sim, QWidget* windowParent)
    : QObject(nullptr), sim_(sim), windowParent_(windowParent) {
  trace_.Attach(sim);
  pending_.setSingleShot(true);
  connect(&pending_, &QTimer::timeout, this, &Insight::RefreshNow);
  Sample();
}

Insight::~Insight() {
  // The windows read the trace and the samples, which go with this object.
  delete states_.data();
  delete statistics_.data();
  trace_.Detach();
}

void Insight::Sample() {
  samples_.Push({sim_.record().modelTime, CabinHeight(sim_.shaft().cabinPosition),
                 sim_.record().menOnFloors});
}

void Insight::AfterStep() {
  Sample();
  RequestRefresh();
}

void Insight::AfterReset() {
  samples_.Clear();
  Sample();
  RequestRefresh();
}

void Insight::BeforeMove() { samples_.Clear(); }

void Insight::AfterMove() {
  if (samples_.Empty()) Sample();
  RequestRefresh();
  Flush();
}

void Insight::Flush() {
  if (dirty_) RefreshNow();
}

void Insight::RequestRefresh() {
  dirty_ = true;
  if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= kRefreshIntervalMs) {
    RefreshNow();
  } else if (!pending_.isActive()) {
    pending_.start(static_cast<int>(kRefreshIntervalMs - sinceRefresh_.elapsed()));
  }
}

void Insight::RefreshNow() {
  pending_.stop();
  dirty_ = false;
  sinceRefresh_.start();
  ++refreshes_;
  // A hidden window refreshes itself when it is shown.
  if (states_ && states_->isVisible()) states_->Refresh();
  if (statistics_ && statistics_->isVisible()) statistics_->Refresh();
}

StatesWindow& Insight::States() {
  if (!states_) {
    states_ = new StatesWindow(sim_, trace_, windowParent_);
    states_->SetEnglish(english_);
  }
  return *states_;
}

void Insight::SetEnglish(bool english) {
  english_ = english;
  if (states_) states_->SetEnglish(english);
}

StatisticsWindow& Insight::Statistics() {
  if (!statistics_) statistics_ = new StatisticsWindow(sim_, samples_, windowParent_);
  return *statistics_;
}

void Insight::ShowStatesWindow() {
  StatesWindow& w = States();
  w.show();
  w.raise();
  w.activateWindow();
}

void Insight::ShowStatisticsWindow() {
  StatisticsWindow& w = Statistics();
  w.show();
  w.raise();
  w.activateWindow();
}

}  // namespace vantrel::insight
