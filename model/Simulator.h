// The model's owner: lift state and automata, passengers, run record, protocol, timeouts,
// and the operations a user triggers (step, reset, calls, passengers, switches).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "automata/AutomatonA0.h"
#include "automata/Timeouts.h"
#include "model/Display.h"
#include "model/Human.h"
#include "model/Random.h"
#include "model/RunStats.h"
#include "model/UserMessages.h"
#include "protocol/LineKinds.h"
#include "protocol/Protocol.h"
#include "protocol/ProtocolWatch.h"

namespace vantrel {

// Counters and switches of one run, shown by the main window.
struct RunRecord {
  std::uint32_t modelTime = 1;
  std::uint32_t nextHumanNumber = 1;
  std::uint32_t menOnFloors = 0;
  std::uint32_t menWaiting = 0;
  std::uint32_t menInLift = 0;
  std::array<bool, kFloorCount> cabinCallBoxes{};
  bool writeLog = true;
  bool live = false;
  bool operator==(const RunRecord&) const = default;
};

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
  // Sees every predicate and action of the three automata and the end of every run; null for
  // none. The observer must outlive its use.
  void SetObserver(AutomatonObserver* observer);
  AutomatonObserver* observer() const { return a0_.observer(); }

  // What the model shows: its state, read-only.
  const Protocol& protocol() const { return protocol_; }
  const Timeouts& timeouts() const { return timeouts_; }
  const ShaftState& shaft() const { return shaft_; }
  // The automata's states and the arcs of their last runs (A0().A1(), A0().A2()).
  const AutomatonA0& A0() const { return a0_; }
  const RunRecord& record() const { return record_; }
  const RunStats& stats() const { return stats_; }
  std::uint32_t enterExitTimer() const { return enterExitTimer_; }
  const HumanList& floorQueue(int floor) const { return floorQueues_[floor]; }
  const HumanList& pendingList() const { return pendingList_; }
  const HumanList& cabinList() const { return cabinList_; }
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
  // The dialog itself enforces floors 0..4 and names of at most 20 characters. A refusal is
  // shown through the display with the text of its outcome (UserMessages.h).
  AddOutcome OnAddHuman(const std::function<bool(Human&)>& dialog);
  // What "Add human" makes of this passenger: entered now, scheduled for his step, or the
  // refusal he is shown.
  AddOutcome Admits(const Human& h) const;
  // A cabin-call box 0..4 clicked.
  void OnCabinCall(int floor);
  // A floor call button clicked: up for floors 0..3, down for 1..4. Returns false for a
  // button that does not exist.
  bool OnFloorCall(bool up, int floor);
  // The call counter a floor call button shows (lit while it is not 0).
  std::int32_t FloorCallCounter(bool up, int floor) const {
    return shaft_.callStore[up ? UpCall(floor) : DownCall(floor)];
  }
  // The "Write log" box: all four protocol switches follow it.
  void OnWriteLog(bool checked);
  void OnLive(bool checked) { record_.live = checked; }
  // "Timeouts tuning window": refused with a message after the first step; otherwise the
  // dialog edits a copy and returns true for OK, and the copy takes effect.
  bool OnTimeoutsWindow(const std::function<bool(Timeouts&)>& dialog);
  bool TimeoutsTunable() const { return record_.modelTime == 1; }
  // The Log window's "Clear": the protocol is emptied; nothing else changes.
  void ClearProtocol() { protocol_.Clear(); }
  // Room for this many protocol bytes, so that a long run never grows the buffer.
  void ReserveProtocol(std::size_t bytes) { protocol_.Reserve(bytes); }
  // Where the protocol's bytes live (protocol/Store.h); false when they stay in memory, with
  // the reason in *error when the store's folder could not be used.
  bool UseProtocolStore(const StoreSettings& settings, std::string* error) {
    return protocol_.UseStore(settings, error);
  }
  // The protocol as a view follows it (protocol/ProtocolWatch.h): the Log window marks what it
  // has seen, and has cleared text kept aside while it still shows it.
  ProtocolWatch& protocolWatch() { return protocolWatch_; }
  const ProtocolWatch& protocolWatch() const { return protocolWatch_; }
  // For a history of the text (model/History.h): the text exchanged whole, or its length set
  // back to one it had.
  void ExchangeProtocolText(ByteBuffer& other) { protocol_.ExchangeText(other); }
  void ClearProtocolInto(ByteBuffer& keep) { protocol_.ClearInto(keep); }
  bool SetProtocolLength(std::size_t n) { return protocol_.SetLength(n); }
  void FillProtocolAt(std::size_t n) { protocol_.FillAt(n); }

  void NoteNewCall() { shaft_.NoteNewCall(); }
  // The main window's writer: one unindented line, gated by "Write log".
  void AppendProtocolLine(const Fmt& text, std::initializer_list<FmtArg> args = {}) {
    if (record_.writeLog) protocol_.AppendLine(kMainWindowIndent, text, args);
  }
  void WriteStepMarker(std::uint32_t step, bool isBegin);
  // cabinCallBoxes[k] := cabin call of floor k pending.
  void CopyCabinCalls();

  // Tests pose situations the steps would take long to reach, by writing the state directly.
  ShaftState& ShaftForTest() { return shaft_; }
  RunRecord& RecordForTest() { return record_; }
  AutomatonA0& A0ForTest() { return a0_; }
  Protocol& ProtocolForTest() { return protocol_; }

 private:
  int DrawFloor();
  void RandomArrival();
  void RemoveHuman(HumanList& list, HumanList::iterator pos);
  AddOutcome Refuse(AddOutcome outcome);

  Protocol protocol_;
  ProtocolWatch protocolWatch_{protocol_};
  Timeouts timeouts_;
  std::uint32_t enterExitTimer_ = 0;
  ShaftState shaft_;
  AutomatonA0 a0_;
  std::array<HumanList, kFloorCount> floorQueues_;
  HumanList pendingList_;
  HumanList cabinList_;
  RunRecord record_;
  RunStats stats_;  // cleared by Reset

  RandomSource* random_;
  Display nullDisplay_;
  Display* display_;
};

}  // namespace vantrel
