#include "model/Simulator.h"

#include "automata/ArcTables.h"
#include "model/UserMessages.h"
#include "protocol/Cp1251.h"
#include "protocol/Messages.h"

namespace vantrel {

namespace {
constexpr double kArrivalThreshold = 0.01;
}

std::string NameFromUtf8(std::string_view utf8) {
  std::string bytes;
  if (!Utf8ToCp1251(utf8, bytes)) return std::string(utf8.size(), '?');
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return bytes;
}

Simulator::Simulator(RandomSource& random, Display* display)
    : A0(protocol, timeouts, enterExitTimer), random_(&random), display_(&nullDisplay_) {
  SetDisplay(display);
}

// The lists own their passengers, who go with them; the display may already be gone here, so
// it is not told. The program clears the lists itself at exit while its window still exists.
Simulator::~Simulator() = default;

void Simulator::Start() {
  A0.loggingEnabled = true;
  A0.A1.loggingEnabled = true;
  A0.A2.loggingEnabled = true;
  A0.indentBase = 1;
  A0.A1.indentBase = 4;
  A0.A2.indentBase = 4;
  Reset();
}

void Simulator::Reset() {
  protocol.Clear();
  enterExitTimer = 0;
  A0.state = 0;
  A0.A1.state = 0;
  A0.A2.state = 0;
  WriteStepMarker(1, 1);
  A0.Run(e0);
  ClearHumanLists();
  record.menInLift = 0;
  record.menOnFloors = 0;
  record.menWaiting = 0;
  record.modelTime = 1;
  record.nextHumanNumber = 1;
  stats = RunStats();
  display_->ShowRecord();
  display_->InvalidateShaft();
}

void Simulator::OnReset() {
  Reset();
  CopyCabinCalls();
  display_->ShowRecord();
}

void Simulator::WriteStepMarker(std::uint32_t step, int isBegin) {
  AppendProtocolLine(isBegin == 1 ? msg::kStepBegin : msg::kStepEnd, {step});
}

void Simulator::CopyCabinCalls() {
  for (int k = 0; k < 5; ++k) record.cabinCallBoxes[k] = A0.CallStore[CabinCall(k)] != 0 ? 1 : 0;
}

void Simulator::RemoveHuman(HumanList& list, HumanList::iterator pos) {
  display_->HumanRemoved(**pos);
  list.Erase(pos);
}

void Simulator::ClearHumanLists() {
  auto clear = [this](HumanList& list) {
    for (auto& h : list) display_->HumanRemoved(*h);
    list.Clear();
  };
  for (auto& q : floorQueues) clear(q);
  clear(pendingList);
  clear(cabinList);
}

void Simulator::EnterHuman(std::unique_ptr<Human> human) {
  Human& h = *human;
  floorQueues[h.currentFloor].Append(std::move(human));
  display_->HumanEntered(h);
  record.menOnFloors += 1;
  stats.entered += 1;
  stats.floors[h.currentFloor].entered += 1;
  if (h.currentFloor < h.targetFloor)
    A0.CallStore[UpCall(h.currentFloor)] += 1;
  else
    A0.CallStore[DownCall(h.currentFloor)] += 1;
  AppendProtocolLine(msg::kHumanEnters, {h.name, std::int32_t{h.currentFloor},
                                         std::int32_t{h.targetFloor}, h.waitFor});
}

void Simulator::OnStep() {
  WriteStepMarker(record.modelTime, 0);
  record.modelTime += 1;
  WriteStepMarker(record.modelTime, 1);

  // Patience: every waiting passenger loses one step; at 0 he walks away.
  for (auto& queue : floorQueues) {
    for (auto it = queue.begin(); it != queue.end();) {
      Human& h = **it;
      h.waitFor -= 1;
      if (h.waitFor == 0) {
        AppendProtocolLine(msg::kHumanWalks, {h.name});
        stats.walkedAway += 1;
        stats.floors[h.currentFloor].walkedAway += 1;
        display_->HumanRemoved(h);
        it = queue.Erase(it);
        record.menOnFloors -= 1;
      } else {
        ++it;
      }
    }
  }

  // Scheduled passengers due at this step enter, in the order they were added.
  for (auto it = pendingList.begin(); it != pendingList.end();) {
    if ((*it)->enterModelAt == record.modelTime) {
      std::unique_ptr<Human> h = std::move(*it);
      it = pendingList.Erase(it);
      EnterHuman(std::move(h));
      record.menWaiting -= 1;
    } else {
      ++it;
    }
  }

  if (A0.controllerTimer != 0) A0.controllerTimer -= 1;
  if (A0.inactivityTimer > 0 && A0.indicator == NEUTRAL) A0.inactivityTimer -= 1;
  if (A0.A2.doorsTimer != 0) A0.A2.doorsTimer -= 1;

  if (record.live) RandomArrival();

  A0.Run(e1);
  A0.newCallsFlag = 0;
  if (A0.arc == arc::kA0LeaveUp || A0.arc == arc::kA0LeaveDown) stats.trips += 1;
  if (A0.arc == arc::kA0OpenDoors) stats.doorCycles += 1;
  BoardAndAlight();
  display_->RedrawShaft();
  display_->RefreshLog();
  CopyCabinCalls();
  display_->ShowRecord();
}

// d = trunc(5r / 32767); 5 (only for r = 32767) names no floor.
int Simulator::DrawFloor() {
  const int r = random_->Next();
  return static_cast<int>(r * (5.0 / 32767));
}

void Simulator::RandomArrival() {
  const int r = random_->Next();
  if (!(r * (1.0 / 32767) < kArrivalThreshold)) return;
  auto human = std::make_unique<Human>();
  Human& h = *human;
  std::string name = "Human#" + std::to_string(record.nextHumanNumber);
  h.name = std::move(name);
  h.waitFor = 600;
  h.enterModelAt = record.modelTime;
  const int start = DrawFloor();
  if (start <= 4) h.currentFloor = static_cast<std::uint8_t>(start);
  for (;;) {
    int d;
    do {
      d = DrawFloor();
    } while (d == h.currentFloor);
    if (d <= 4) {
      h.targetFloor = static_cast<std::uint8_t>(d);
      break;
    }
    if (h.currentFloor != 4) break;  // the default target 4 stands
  }
  record.nextHumanNumber += 1;
  EnterHuman(std::move(human));
  NoteNewCall();
  display_->RefreshButtonsAndQueues();
  display_->ShowRecord();
}

void Simulator::BoardAndAlight() {
  const int f = A0.floorCounter;
  if (A0.A2.doorOpening[f] != 1.0) return;
  if (enterExitTimer != 0) {
    enterExitTimer -= 1;
    if (enterExitTimer != 0) return;
  }
  for (auto it = cabinList.begin(); it != cabinList.end(); ++it) {
    Human& h = **it;
    if (h.targetFloor != f) continue;
    AppendProtocolLine(msg::kHumanArrives, {h.name, std::int32_t{h.targetFloor}});
    stats.delivered += 1;
    stats.floors[h.targetFloor].delivered += 1;
    stats.rideTime.Add(record.modelTime - h.boardedAt);
    RemoveHuman(cabinList, it);
    record.menInLift -= 1;
    enterExitTimer = static_cast<std::uint32_t>(timeouts.THuman);
    return;
  }
  HumanList& queue = floorQueues[f];
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    Human& h = **it;
    const bool boards = (h.targetFloor > f && A0.indicator == GOINGUP) ||
                        (h.targetFloor < f && A0.indicator == GOINGDOWN) || A0.indicator == NEUTRAL;
    if (!boards) continue;
    if (A0.indicator == NEUTRAL)
      A0.indicator = h.currentFloor < h.targetFloor ? GOINGUP : GOINGDOWN;
    display_->HumanBoarded(h);
    h.boardedAt = record.modelTime;
    stats.waitTime.Add(record.modelTime - h.enterModelAt);
    queue.MoveTo(it, cabinList);
    A0.CallStore[CabinCall(h.targetFloor)] += 1;
    AppendProtocolLine(msg::kHumanBoards, {h.name, std::int32_t{h.currentFloor}});
    record.menOnFloors -= 1;
    record.menInLift += 1;
    enterExitTimer = static_cast<std::uint32_t>(timeouts.THuman);
    return;
  }
}

AddOutcome Simulator::OnAddHuman(const std::function<bool(Human&)>& dialog) {
  auto human = std::make_unique<Human>();
  human->name = "Human#" + std::to_string(record.nextHumanNumber);
  human->enterModelAt = record.modelTime;
  record.nextHumanNumber += 1;
  if (!dialog(*human)) return AddOutcome::kCancelled;
  if (human->waitFor == 0) {
    display_->ShowMessage(MessageIcon::kWarning, usermsg::kInHurry);
    return AddOutcome::kInHurry;
  }
  if (human->currentFloor == human->targetFloor) {
    display_->ShowMessage(MessageIcon::kWarning, usermsg::kAlreadySatisfied);
    return AddOutcome::kAlreadySatisfied;
  }
  if (human->enterModelAt < record.modelTime) {
    display_->ShowMessage(MessageIcon::kError, usermsg::kTooLate);
    return AddOutcome::kTooLate;
  }
  AddOutcome outcome;
  if (human->enterModelAt == record.modelTime) {
    EnterHuman(std::move(human));
    outcome = AddOutcome::kEntered;
  } else {
    pendingList.Append(std::move(human));
    record.menWaiting += 1;
    outcome = AddOutcome::kScheduled;
  }
  NoteNewCall();
  display_->RefreshButtonsAndQueues();
  display_->ShowRecord();
  return outcome;
}

void Simulator::OnCabinCall(int k) {
  if (k < 0 || k > 4 || record.cabinCallBoxes[k] != 0) return;
  record.cabinCallBoxes[k] = 1;
  if (A0.CallStore[CabinCall(k)] == 0) A0.CallStore[CabinCall(k)] = 1;
  AppendProtocolLine(msg::kCabinCall, {std::int32_t{k}});
  display_->ShowRecord();
  NoteNewCall();
}

bool Simulator::OnFloorCall(bool up, int floor) {
  if (up ? (floor < 0 || floor > 3) : (floor < 1 || floor > 4)) return false;
  std::int32_t& counter = A0.CallStore[up ? UpCall(floor) : DownCall(floor)];
  if (counter == 0) {
    AppendProtocolLine(msg::kFloorCall, {(up ? msg::kUp : msg::kDown).View(), std::int32_t{floor}});
    NoteNewCall();
    counter += 1;
  }
  display_->RefreshButtonsAndQueues();
  return true;
}

void Simulator::OnWriteLog(bool checked) {
  record.writeLog = checked ? 1 : 0;
  A0.loggingEnabled = record.writeLog != 0;
  A0.A1.loggingEnabled = record.writeLog != 0;
  A0.A2.loggingEnabled = record.writeLog != 0;
}

bool Simulator::OnTimeoutsWindow(const std::function<bool(Timeouts&)>& dialog) {
  if (!TimeoutsTunable()) {
    display_->ShowMessage(MessageIcon::kError, usermsg::kTimeoutsFirstStepOnly);
    return false;
  }
  Timeouts edited = timeouts;
  if (!dialog(edited)) return false;
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    if (!Timeouts::InRange(edited.At(i))) return false;
  timeouts = edited;
  return true;
}

}  // namespace vantrel
