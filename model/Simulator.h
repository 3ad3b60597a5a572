// The model's owner: lift state and automata, passengers, run record, protocol, timeouts,
// and the operations a user triggers (step, reset, calls, passengers, switches).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "automata/AutomatonA0.h"
#include "model/Display.h"
#include "model/Human.h"
#include "model/Random.h"
#include "model/RunStats.h"
#include "model/Timeouts.h"
#include "protocol/Protocol.h"

namespace vantrel {

// Counters and switches of one run, shown by the main window.
struct RunRecord {
  std::uint32_t modelTime = 1;
  std::uint32_t nextHumanNumber = 1;
  std::uint32_t menOnFloors = 0;
  std::uint32_t menWaiting = 0;
  std::uint32_t menInLift = 0;
  std::int32_t cabinCallBoxes[5] = {};
  std::int32_t writeLog = 1;
  bool live = false;
  bool operator==(const RunRecord&) const = default;
};

enum class AddOutcome { kCancelled, kEntered, kScheduled, kInHurry, kAlreadySatisfied, kTooLate };

struct ModelSnapshot;

class Simulator {
 public:
  // The random source and the display must outlive the simulator.
  explicit Simulator(RandomSource& random, Display* display = nullptr);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  ~Simulator();

  void SetDisplay(Display* display) { display_ = display ? display : &nullDisplay_; }
  Display& display() { return *display_; }
  RandomSource& random() { return *random_; }

  // The whole state apart from the protocol's text, and its restoring (model/Snapshot.cpp).
  ModelSnapshot Snapshot() const;
  void Restore(const ModelSnapshot& snapshot);
  // Tells the display of every passenger standing in a floor queue or riding, as if each had
  // just entered (and boarded).
  void AnnounceHumans();

  // As the program starts: automata switches on, indents 1/4/4, then Reset.
  void Start();
  // Back to the initial situation: empty protocol, step 1, cabin at floor 2, no passengers.
  void Reset();
  // The "Reset" command: Reset, then the cabin-call boxes and the record are shown again.
  void OnReset();
  // One step of time.
  void OnStep();
  // At most one passenger leaves or enters the cabin.
  void BoardAndAlight();
  // A passenger joins the queue of his current floor.
  void EnterHuman(std::unique_ptr<Human> human);
  // Deletes every passenger in all seven lists (counters untouched).
  void ClearHumanLists();

  // "Add human": the dialog gets the offered passenger, edits him and returns true for OK.
  // The dialog itself enforces floors 0..4 and names of at most 20 characters.
  AddOutcome OnAddHuman(const std::function<bool(Human&)>& dialog);
  // A cabin-call box 0..4 clicked.
  void OnCabinCall(int floor);
  // A floor call button clicked: up for floors 0..3, down for 1..4. Returns false for a
  // button that does not exist.
  bool OnFloorCall(bool up, int floor);
  // The "Write log" box: all four protocol switches follow it.
  void OnWriteLog(bool checked);
  void OnLive(bool checked) { record.live = checked; }
  // "Timeouts tuning window": refused with a message after the first step; otherwise the
  // dialog edits a copy and returns true for OK, and the copy takes effect.
  bool OnTimeoutsWindow(const std::function<bool(Timeouts&)>& dialog);
  bool TimeoutsTunable() const { return record.modelTime == 1; }

  void NoteNewCall() { A0.NoteNewCall(); }
  // The main window's writer: one unindented line, gated by "Write log".
  void AppendProtocolLine(const Fmt& text, std::initializer_list<FmtArg> args = {}) {
    if (record.writeLog != 0) protocol.AppendLine(0, text, args);
  }
  void WriteStepMarker(std::uint32_t step, int isBegin);
  // cabinCallBoxes[k] := cabin call of floor k pending.
  void CopyCabinCalls();

  Protocol protocol;
  Timeouts timeouts;
  std::uint32_t enterExitTimer = 0;
  AutomatonA0 A0;
  HumanList floorQueues[5];
  HumanList pendingList;
  HumanList cabinList;
  RunRecord record;
  RunStats stats;  // cleared by Reset

 private:
  int DrawFloor();
  void RandomArrival();
  void RemoveHuman(HumanList& list, HumanList::iterator pos);

  RandomSource* random_;
  Display nullDisplay_;
  Display* display_;
};

}  // namespace vantrel
