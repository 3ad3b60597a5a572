/*
 * Advances the lift model one step at a time and carries out the user's operations on it. OnStep
 * moves the clock, drops passengers whose patience is spent, admits arrivals, counts the timers
 * down, runs the automata and then lets at most one passenger through the doors. Passengers pass
 * from the scheduled list to a floor queue and on to the cabin, and the counters in record_ and
 * stats_ are changed beside each move. Automata and passengers meet in shaft_, with its call
 * counters, door opening and direction indicator.
 */
#include "model/Simulator.h"

#include "automata/ArcTables.h"
#include "model/UserMessages.h"
#include "protocol/LineKinds.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace {
constexpr double kArrivalThreshold = 0.01;
}  // namespace

// a0_ is given members that the class declares before it, so they are already constructed here;
// moving a0_ ahead of them would break that.
Simulator::Simulator(RandomSource& random, Display* display)
    : a0_(protocol_, timeouts_, shaft_, enterExitTimer_),
      random_(&random),
      display_(&nullDisplay_) {
  SetDisplay(display);
}

// The lists own their passengers, who go with them; the display may already be gone here, so
// it is not told. The program detaches its display and clears the lists itself when its main
// window has closed (SimulatorApp::ExitInstance).
Simulator::~Simulator() = default;

void Simulator::SetObserver(AutomatonObserver* observer) {
  a0_.SetObserver(observer);
  a0_.A1().SetObserver(observer);
  a0_.A2().SetObserver(observer);
}

void Simulator::Start() {
  a0_.SetLogging(true);
  a0_.A1().SetLogging(true);
  a0_.A2().SetLogging(true);
  a0_.SetIndentBase(kControllerIndent);
  a0_.A1().SetIndentBase(kNestedIndent);
  a0_.A2().SetIndentBase(kNestedIndent);
  Reset();
}

void Simulator::Reset() {
  protocol_.Clear();
  enterExitTimer_ = 0;
  a0_.SetState(state::kA0Rest);
  a0_.A1().SetState(state::kA1Standing);
  a0_.A2().SetState(state::kA2Closed);
  WriteStepMarker(1, true);
  a0_.Run(e0);
  ClearHumanLists();
  // Assigned field by field so that writeLog and live survive a reset; a step of 1 also makes the
  // timeouts tunable again.
  record_.menInLift = 0;
  record_.menOnFloors = 0;
  record_.menWaiting = 0;
  record_.modelTime = 1;
  record_.nextHumanNumber = 1;
  stats_ = RunStats();
  display_->ShowRecord();
  display_->InvalidateShaft();
}

void Simulator::OnReset() {
  Reset();
  CopyCabinCalls();
  display_->ShowRecord();
}

void Simulator::WriteStepMarker(std::uint32_t step, bool isBegin) {
  AppendProtocolLine(isBegin ? msg::kStepBegin : msg::kStepEnd, {step});
}

void Simulator::CopyCabinCalls() {
  for (int k = 0; k < kFloorCount; ++k)
    record_.cabinCallBoxes[k] = shaft_.callStore[CabinCall(k)] != 0;
}

// The display hears first, because Erase destroys the passenger it is given a reference to.
void Simulator::RemoveHuman(HumanList& list, HumanList::iterator pos) {
  display_->HumanRemoved(**pos);
  list.Erase(pos);
}

void Simulator::ClearHumanLists() {
  auto clear = [this](HumanList& list) {
    for (auto& h : list) display_->HumanRemoved(*h);
    list.Clear();
  };
  for (auto& q : floorQueues_) clear(q);
  clear(pendingList_);
  clear(cabinList_);
}

void Simulator::EnterHuman(std::unique_ptr<Human> human) {
  Human& h = *human;
  floorQueues_[h.currentFloor].Append(std::move(human));
  display_->HumanEntered(h);
  record_.menOnFloors += 1;
  stats_.entered += 1;
  stats_.floors[h.currentFloor].entered += 1;
  // Each passenger adds one to the counter for his floor and direction: from 1 to 3 raises
  // UpCall(1). Equal floors would count as a down call, so Admits and RandomArrival rule them out.
  if (h.currentFloor < h.targetFloor)
    shaft_.callStore[UpCall(h.currentFloor)] += 1;
  else
    shaft_.callStore[DownCall(h.currentFloor)] += 1;
  AppendProtocolLine(msg::kHumanEnters, {h.name, std::int32_t{h.currentFloor},
                                         std::int32_t{h.targetFloor}, h.waitFor});
}

void Simulator::OnStep() {
  WriteStepMarker(record_.modelTime, false);
  record_.modelTime += 1;
  WriteStepMarker(record_.modelTime, true);

  // Patience: every waiting passenger loses one step; at 0 he walks away.
  for (auto& queue : floorQueues_) {
    for (auto it = queue.begin(); it != queue.end();) {
      Human& h = **it;
      // Runs before anyone enters below, so a newcomer with a patience of 600 who enters at step
      // 10 walks away at step 610.
      h.waitFor -= 1;
      if (h.waitFor == 0) {
        AppendProtocolLine(msg::kHumanWalks, {h.name});
        stats_.walkedAway += 1;
        stats_.floors[h.currentFloor].walkedAway += 1;
        display_->HumanRemoved(h);
        it = queue.Erase(it);
        record_.menOnFloors -= 1;
      } else {
        ++it;
      }
    }
  }

  // Scheduled passengers due at this step enter, in the order they were added.
  for (auto it = pendingList_.begin(); it != pendingList_.end();) {
    // Equality is enough, as time moves by one and Admits schedules for later steps only.
    if ((*it)->enterModelAt == record_.modelTime) {
      std::unique_ptr<Human> h = std::move(*it);
      it = pendingList_.Erase(it);
      EnterHuman(std::move(h));
      record_.menWaiting -= 1;
    } else {
      ++it;
    }
  }

  // Timers stop at 0, and drop before the run so that the automata see this step's values. The
  // inactivity one counts only without a direction.
  if (shaft_.controllerTimer != 0) shaft_.controllerTimer -= 1;
  if (shaft_.inactivityTimer > 0 && shaft_.indicator == NEUTRAL) shaft_.inactivityTimer -= 1;
  if (shaft_.doorsTimer != 0) shaft_.doorsTimer -= 1;

  if (record_.live) RandomArrival();

  a0_.Run(e1);
  // Cleared after the run, so a flag raised since the last step is still set during it.
  shaft_.newCallsFlag = false;
  if (a0_.arc() == arc::kA0LeaveUp || a0_.arc() == arc::kA0LeaveDown) stats_.trips += 1;
  if (a0_.arc() == arc::kA0OpenDoors) stats_.doorCycles += 1;
  BoardAndAlight();
  display_->RedrawShaft();
  display_->RefreshLog();
  CopyCabinCalls();
  display_->ShowRecord();
}

// d = trunc(5r / 32767); 5 (only for r = 32767) names no floor.
int Simulator::DrawFloor() {
  const int r = random_->Next();
  // 13106 gives 1.9998 and so floor 1, 13107 gives 2.00003 and so floor 2.
  return static_cast<int>(r * (static_cast<double>(kFloorCount) / 32767));
}

void Simulator::RandomArrival() {
  const int r = random_->Next();
  // Draws of 0 to 327 bring a passenger: 327 / 32767 is 0.00998, 328 / 32767 is 0.01001.
  if (!(r * (1.0 / 32767) < kArrivalThreshold)) return;
  auto human = std::make_unique<Human>();
  Human& h = *human;
  std::string name = "Human#" + std::to_string(record_.nextHumanNumber);
  h.name = std::move(name);
  h.waitFor = 600;
  h.enterModelAt = record_.modelTime;
  const int start = DrawFloor();
  if (start <= kTopFloor) h.currentFloor = static_cast<std::uint8_t>(start);
  // A 5 differs from every floor and so ends the inner loop. On the top floor it is drawn again,
  // since the default target would be the passenger's own floor.
  for (;;) {
    int d;
    do {
      d = DrawFloor();
    } while (d == h.currentFloor);
    if (d <= kTopFloor) {
      h.targetFloor = static_cast<std::uint8_t>(d);
      break;
    }
    if (h.currentFloor != kTopFloor) break;  // the default target, the top floor, stands
  }
  record_.nextHumanNumber += 1;
  EnterHuman(std::move(human));
  NoteNewCall();
  display_->RefreshButtonsAndQueues();
  display_->ShowRecord();
}

void Simulator::BoardAndAlight() {
  const int f = shaft_.floorCounter;
  if (shaft_.doorOpening[f] != 1.0) return;
  if (enterExitTimer_ != 0) {
    // The step that brings the pause to 0 already moves the next passenger: with THuman 3 and the
    // doors kept open, one moves at step 10 and the next at step 13.
    enterExitTimer_ -= 1;
    if (enterExitTimer_ != 0) return;
  }
  // Those getting out come first; each pass returns after one passenger, so the iterator is not
  // used once its entry is gone.
  for (auto it = cabinList_.begin(); it != cabinList_.end(); ++it) {
    Human& h = **it;
    if (h.targetFloor != f) continue;
    AppendProtocolLine(msg::kHumanArrives, {h.name, std::int32_t{h.targetFloor}});
    stats_.delivered += 1;
    stats_.floors[h.targetFloor].delivered += 1;
    stats_.rideTime.Add(record_.modelTime - h.boardedAt);
    RemoveHuman(cabinList_, it);
    record_.menInLift -= 1;
    enterExitTimer_ = static_cast<std::uint32_t>(timeouts_.THuman);
    return;
  }
  HumanList& queue = floorQueues_[f];
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    Human& h = **it;
    const bool boards = (h.targetFloor > f && shaft_.indicator == GOINGUP) ||
                        (h.targetFloor < f && shaft_.indicator == GOINGDOWN) ||
                        shaft_.indicator == NEUTRAL;
    if (!boards) continue;
    // The first to board an undecided lift sets its direction. At floor 2, a passenger for 4 makes
    // it GOINGUP, and one for 0 behind him then stays in the queue.
    if (shaft_.indicator == NEUTRAL)
      shaft_.indicator = h.currentFloor < h.targetFloor ? GOINGUP : GOINGDOWN;
    display_->HumanBoarded(h);
    h.boardedAt = record_.modelTime;
    stats_.waitTime.Add(record_.modelTime - h.enterModelAt);
    queue.MoveTo(it, cabinList_);
    shaft_.callStore[CabinCall(h.targetFloor)] += 1;
    AppendProtocolLine(msg::kHumanBoards, {h.name, std::int32_t{h.currentFloor}});
    record_.menOnFloors -= 1;
    record_.menInLift += 1;
    enterExitTimer_ = static_cast<std::uint32_t>(timeouts_.THuman);
    return;
  }
}

AddOutcome Simulator::Refuse(AddOutcome outcome) {
  const UserMessage message = *MessageOf(outcome);
  display_->ShowMessage(message.icon, message.text);
  return outcome;
}

AddOutcome Simulator::Admits(const Human& h) const {
  // The first failed test decides the message. A patience of 0 is refused because OnStep subtracts
  // before it compares, and would miss 0.
  if (h.waitFor == 0) return AddOutcome::kInHurry;
  if (h.currentFloor == h.targetFloor) return AddOutcome::kAlreadySatisfied;
  if (h.enterModelAt < record_.modelTime) return AddOutcome::kTooLate;
  return h.enterModelAt == record_.modelTime ? AddOutcome::kEntered : AddOutcome::kScheduled;
}

AddOutcome Simulator::OnAddHuman(const std::function<bool(Human&)>& dialog) {
  auto human = std::make_unique<Human>();
  human->name = "Human#" + std::to_string(record_.nextHumanNumber);
  human->enterModelAt = record_.modelTime;
  // The number is spent even on a cancelled or refused passenger: after a cancelled Human#3 the
  // next is Human#4.
  record_.nextHumanNumber += 1;
  if (!dialog(*human)) return AddOutcome::kCancelled;
  const AddOutcome outcome = Admits(*human);
  if (MessageOf(outcome)) return Refuse(outcome);
  if (outcome == AddOutcome::kEntered) {
    EnterHuman(std::move(human));
  } else {
    pendingList_.Append(std::move(human));
    record_.menWaiting += 1;
  }
  NoteNewCall();
  display_->RefreshButtonsAndQueues();
  display_->ShowRecord();
  return outcome;
}

void Simulator::OnCabinCall(int k) {
  if (k < kBottomFloor || k > kTopFloor || record_.cabinCallBoxes[k]) return;
  record_.cabinCallBoxes[k] = true;
  // BoardAndAlight adds one here for each passenger bound for k, so a click only raises the
  // counter from 0.
  if (shaft_.callStore[CabinCall(k)] == 0) shaft_.callStore[CabinCall(k)] = 1;
  AppendProtocolLine(msg::kCabinCall, {std::int32_t{k}});
  display_->ShowRecord();
  NoteNewCall();
}

bool Simulator::OnFloorCall(bool up, int floor) {
  if (up ? (floor < kBottomFloor || floor >= kTopFloor)
         : (floor <= kBottomFloor || floor > kTopFloor))
    return false;
  std::int32_t& counter = shaft_.callStore[up ? UpCall(floor) : DownCall(floor)];
  if (counter == 0) {
    AppendProtocolLine(msg::kFloorCall, {(up ? msg::kUp : msg::kDown).View(), std::int32_t{floor}});
    NoteNewCall();
    counter += 1;
  }
  display_->RefreshButtonsAndQueues();
  return true;
}

void Simulator::OnWriteLog(bool checked) {
  record_.writeLog = checked;
  a0_.SetLogging(checked);
  a0_.A1().SetLogging(checked);
  a0_.A2().SetLogging(checked);
}

bool Simulator::OnTimeoutsWindow(const std::function<bool(Timeouts&)>& dialog) {
  if (!TimeoutsTunable()) {
    display_->ShowMessage(usermsg::kTimeoutsFirstStepOnly.icon,
                          usermsg::kTimeoutsFirstStepOnly.text);
    return false;
  }
  // All values are checked on the copy, so one out of range leaves the timeouts as they were.
  Timeouts edited = timeouts_;
  if (!dialog(edited)) return false;
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    if (!Timeouts::InRange(edited.At(i))) return false;
  timeouts_ = edited;
  return true;
}

}  // namespace vantrel
