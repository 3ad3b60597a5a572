// The history of a session: every user action on the model since the last reset, in order, with
// checkpoints of the model taken as it runs, so that any earlier moment can be reached again by
// restoring the nearest checkpoint and replaying the actions after it. The actions before the
// last reset are kept as scenario lines, so the whole session can be written down.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "model/Random.h"
#include "model/Simulator.h"
#include "model/Snapshot.h"
#include "protocol/Protocol.h"

namespace vantrel {

// One user action, as the history records and replays it.
struct Action {
  enum class Kind : std::uint8_t {
    kStep,
    kCall,
    kCabin,
    kHuman,
    kHumanCancel,
    kWriteLog,
    kLive,
    kTimeout,
    kClear,
    kRand,
    kSeed
  };
  Kind kind = Kind::kStep;
  bool flag = false;        // call: up; writelog, live: on
  std::uint8_t floor = 0;   // call, cabin; human: his floor
  std::uint8_t target = 0;  // human: his target floor
  std::uint32_t time = 0;   // the model's time when it was made
  std::uint32_t count = 0;  // step: how many; seed: the seed; timeout: its index
  std::uint32_t value = 0;  // timeout: the value; human: patience
  std::uint32_t at = 0;     // human: entry step
  std::string name;         // human: his name (code page 1251)
  std::vector<int> values;  // rand
};

// How a history spaces its checkpoints.
struct CheckpointSpacing {
  // Steps between two checkpoints: a move replays at most this many steps, as long as the
  // history holds at most kMaxCount of them.
  static constexpr std::uint32_t kInterval = 4096;
  // Beyond that many checkpoints older than the last kDense steps, every other one of those
  // goes, so the memory stays bounded however long the session runs; a move far back then
  // replays more.
  static constexpr std::size_t kMaxCount = 1024;
  static constexpr std::uint32_t kDense = 65536;
  std::uint32_t interval = kInterval;
  std::size_t maxCheckpoints = kMaxCount;
  std::uint32_t denseSteps = kDense;
};

class History {
 public:
  using Spacing = CheckpointSpacing;
  static constexpr std::uint32_t kCheckpointInterval = CheckpointSpacing::kInterval;
  static constexpr std::size_t kMaxCheckpoints = CheckpointSpacing::kMaxCount;
  static constexpr std::uint32_t kDenseSteps = CheckpointSpacing::kDense;

  // Without time travel the history only passes the actions on: it keeps neither actions nor
  // checkpoints, and a Clear drops the text.
  explicit History(Simulator& sim, bool timeTravel = true, Spacing spacing = {});
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Starts a new history at the model as it stands now (after start-up).
  void Begin();

  // The user's actions. Each first cuts the history at the moment shown, as undo does, then is
  // made and recorded.
  void Step(std::uint64_t count = 1);
  void Reset();
  // "Write log" on, "Live" off, a Reset, and the timeouts at their defaults, each as the action
  // that sets it: the model stands as at start-up, apart from the random source.
  void ResetToStartUp();
  bool FloorCall(bool up, int floor);
  void CabinCall(int floor);
  // "Add human": the dialog edits the offered passenger and returns true for OK.
  AddOutcome AddHuman(const std::function<bool(Human&)>& dialog);
  void WriteLog(bool on);
  void Live(bool on);
  // The timeouts dialog: one action for each value it changed.
  bool TuneTimeouts(const std::function<bool(Timeouts&)>& dialog);
  void Clear();
  // Values the random source returns next, before its generator; false, doing nothing, for a
  // source that keeps no queue.
  bool QueueRandom(const std::vector<int>& values);
  // Whether the random source keeps queued values (it is left as it stands).
  bool CanQueueRandom();
  void Seed(std::uint32_t seed);

  // Moving in time: steps First()..Latest(); Current() is the moment shown. Goto(k) shows the
  // model as it stood at the last moment its time was k: every action made at time k done, the
  // step from k to k + 1 not yet run. Returns false, changing nothing, for k out of range.
  bool TimeTravel() const { return timeTravel_; }
  std::uint32_t First() const { return first_; }
  std::uint32_t Latest() const;
  std::uint32_t Current() const { return sim_.record().modelTime; }
  bool AtLatest() const { return cur_ == End(); }
  // The replay runs at least the last `lead` steps into k again (the step into k at least), and
  // afterStep, when given, is called after each of them, as after a step the user made.
  bool Goto(std::uint32_t k, std::uint32_t lead = 1, const std::function<void()>& afterStep = {});
  bool Back() { return Current() > first_ && Goto(Current() - 1); }
  bool Forward() { return Current() < Latest() && Goto(Current() + 1); }

  // The session as scenario lines, one command a line: everything before the last reset, then
  // the history up to the moment shown. Names that a scenario line cannot hold exactly (a
  // double quote in a name that needs quoting) have it replaced by an apostrophe and are
  // counted in *altered.
  std::string ScenarioLines(std::size_t* altered = nullptr) const;

  // Memory held by the history (actions, checkpoints), beyond the protocol's texts.
  std::size_t HeapBytes() const;
  std::size_t CheckpointCount() const { return checkpoints_.size(); }

 private:
  // A place in the actions: actions[0..action) made, and `offset` steps of actions[action].
  struct Position {
    std::size_t action = 0;
    std::uint32_t offset = 0;
    auto operator<=>(const Position&) const = default;
  };
  struct Checkpoint {
    Position at;
    std::size_t text = 0;    // which text the protocol showed
    std::size_t length = 0;  // and its length
    ModelSnapshot model;
  };

  Position End() const { return {actions_.size(), 0}; }
  Position PositionOf(std::uint32_t k) const;
  void Cut();
  void Record(Action action);
  void TakeCheckpoint(Position at);
  void ThinCheckpoints();
  void Apply(const Action& a);
  bool Queue(const std::vector<int>& values);
  void SeedSource(std::uint32_t seed);
  void Replay(Position from, Position to, std::uint32_t watchFrom,
              const std::function<void()>& afterStep);
  void ShowText(std::size_t text, std::size_t length);
  void AppendLines(std::string& out, Position to, std::size_t* altered) const;

  Simulator& sim_;
  bool timeTravel_;
  Spacing spacing_;
  std::vector<Action> actions_;
  std::vector<Checkpoint> checkpoints_;
  // The protocol's texts: a Clear starts a new one. The protocol holds the text shown; its slot
  // here is empty meanwhile.
  std::deque<ByteBuffer> texts_;
  std::size_t text_ = 0;
  Position cur_;
  std::uint32_t first_ = 1;
  std::uint32_t latest_ = 1;  // the latest step, while an earlier moment is shown
  std::string earlier_;       // scenario lines before the last reset
};

// A scenario line's word for a passenger's name (code page 1251): bare when it can be, else
// quoted. Returns false when the name holds a double quote and needs quoting, which no word
// can hold; then the quote is written as an apostrophe.
bool NameWord(std::string_view cp1251, std::string& out);

}  // namespace vantrel
