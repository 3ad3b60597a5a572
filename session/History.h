// The history of a session: every command made to the model since the last reset, in order,
// with checkpoints of the model taken as it runs, so that any earlier moment can be reached
// again by restoring the nearest checkpoint and replaying the commands after it. The commands
// before the last reset are kept as scenario lines, so the whole session can be written down.
//
// The history records; the Session makes the commands. A replay hands every recorded command
// but steps and clears back to the Session to be made again.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Simulator.h"
#include "model/Snapshot.h"
#include "protocol/Protocol.h"
#include "session/Command.h"

namespace vantrel::session {

// How a history spaces its checkpoints: on a grid of equal gaps from the history's first step,
// `interval` steps apart at first. When there would be more than maxCheckpoints of them, the
// gap doubles and every other one goes, so the gaps stay equal however long the session runs:
// a move replays at most one gap, and the memory stays bounded.
struct CheckpointSpacing {
  static constexpr std::uint32_t kInterval = 4096;
  static constexpr std::size_t kMaxCount = 4096;
  std::uint32_t interval = kInterval;
  std::size_t maxCheckpoints = kMaxCount;
};

class History {
 public:
  using Spacing = CheckpointSpacing;
  // Makes a recorded command (not a step or a clear) again during a replay.
  using Apply = std::function<void(const Command&)>;

  History(Simulator& sim, Apply apply, Spacing spacing = {});
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  // Starts a new history at the model as it stands now.
  void Begin();
  // Drops everything after the moment shown: later commands, checkpoints and texts. Returns
  // the break and unbreak commands it dropped, so that the breakpoints as they stand can be
  // noted again.
  std::vector<Command> Cut();
  // A step is about to run from the moment shown (which is the latest): a checkpoint is taken
  // when one is due, and the step is recorded, merged with a step just before it.
  void BeforeStep();
  // Records a command just made at the latest moment (not a step, clear or reset).
  void Record(const Command& c);
  // Records a command that changes nothing in the model (a breakpoint set or removed) at the
  // moment shown, cutting nothing: at an earlier moment it goes in between the commands there,
  // and the later ones stay.
  void Note(const Command& c);
  // Drops the break and unbreak commands after the moment shown that `drop` picks: a breakpoint
  // set at an earlier moment stands from there on as set, and its later lines go.
  void DropLaterNotes(const std::function<bool(const Command&)>& drop);
  // Replaces each `unbreak all` after the moment shown by an unbreak of every breakpoint then
  // set other than `spared`, so that a breakpoint set at an earlier moment stays set through it.
  // `key` names the condition of a break or unbreak command.
  void SpareFromLaterUnbreakAll(const std::function<std::string(const Command&)>& key,
                                const std::string& spared);
  // The conditions the break and unbreak commands leave set at the end, in the order a replay
  // of them sets them in.
  std::vector<std::string> BreakpointsNoted(
      const std::function<std::string(const Command&)>& key) const;
  // The Log window's "Clear", at the latest moment: recorded, and the text goes aside, not
  // away, so that an earlier moment shows it again.
  void Clear();
  // A reset is about to be made at the latest moment: the lines so far become the earlier part
  // of the session. Begin() follows the reset.
  void BeforeReset();
  // Drops the earlier part too: the session begins at the moment Begin() makes.
  void Forget() { earlier_.clear(); }

  // Moving in time: steps First()..Latest(); Current() is the moment shown. Goto(k) shows the
  // model as it stood at the last moment its time was k: every command made at time k done,
  // the step from k to k + 1 not yet run. Returns false, changing nothing, for k out of range.
  std::uint32_t First() const { return first_; }
  std::uint32_t Latest() const;
  std::uint32_t Current() const { return sim_.record().modelTime; }
  bool AtLatest() const { return cur_ == End(); }
  // The replay runs at least the last `lead` steps into k again (the step into k at least), and
  // afterStep, when given, is called after each of them, as after a step the user made. The
  // display is the caller's to silence and bring back.
  bool Goto(std::uint32_t k, std::uint32_t lead = 1, const std::function<void()>& afterStep = {});

  // The same move a slice at a time, for a front end that must keep answering: BeginGoto
  // checks k and restores the checkpoint the replay starts from; each AdvanceGoto replays about
  // `budget` more steps (a step's recorded commands all made with it) and returns true once k
  // is reached. Between slices the model shows a moment of the history, the one the replay has
  // reached (Current()); StopGoto ends the move there. Nothing else is to be done to the
  // history while a move is under way.
  bool BeginGoto(std::uint32_t k, std::uint32_t lead = 1, std::function<void()> afterStep = {});
  bool AdvanceGoto(std::uint64_t budget);
  void StopGoto();
  bool Moving() const { return move_.has_value(); }
  // Steps the move under way has replayed, and will have replayed in all.
  std::uint64_t MoveStepsDone() const { return move_ ? move_->done : 0; }
  std::uint64_t MoveStepsTotal() const { return move_ ? move_->total : 0; }

  // The session as scenario lines, one command a line: everything before the last reset, then
  // the history up to the moment shown. Names that a scenario line cannot hold exactly are
  // counted in *altered.
  std::string ScenarioLines(std::size_t* altered = nullptr) const;
  // Commands recorded since Begin(), steps merged.
  std::size_t CommandCount() const { return commands_.size(); }

  // Memory held by the history (commands, checkpoints), beyond the protocol's texts.
  std::size_t HeapBytes() const;
  std::size_t CheckpointCount() const { return checkpoints_.size(); }
  // Steps between two checkpoints now: the most a move replays.
  std::uint32_t CheckpointGap() const { return grid_; }

  // The protocol's texts: a Clear starts a new one. TextShown() is the one the protocol holds;
  // the ones before it hold the earlier steps. KeptText(t), for t < TextShown(), is its bytes
  // as kept (in its own buffer or in the archive); nothing when neither holds them whole.
  std::size_t TextShown() const { return text_; }
  std::optional<std::string_view> KeptTextBytes(std::size_t t) const;
  // Where the history's steps begin in text 0: the lines before are of the time before the last
  // reset.
  std::size_t FirstTextOffset() const { return checkpoints_.front().length; }

 private:
  // A place in the commands: commands[0..command) made, and `offset` steps of commands[command].
  struct Position {
    std::size_t command = 0;
    std::uint32_t offset = 0;
    auto operator<=>(const Position&) const = default;
  };
  // A command as the history keeps it, in 12 bytes, so that a session of millions of commands
  // stays small: the kind, the model's time when it was made, and its values. What does not
  // fit (a passenger, random values, a protocol's length) lies in a side list the record
  // points into. Pack and Unpack are the one place that knows the layout.
  struct Recorded {
    std::uint32_t time = 0;
    Kind kind = Kind::kStep;
    std::uint8_t flag = 0;   // call: up; writelog, live: on
    std::uint8_t small = 0;  // call, cabin: the floor; timeout: its index
    std::uint8_t unused = 0;
    std::uint32_t value = 0;  // step: steps; timeout: value; seed; human, rand, full: side index
  };
  static_assert(sizeof(Recorded) == 12);
  Recorded Pack(const Command& c);
  Command Unpack(const Recorded& r) const;
  struct Checkpoint {
    Position at;
    std::size_t text = 0;    // which text the protocol showed
    std::size_t length = 0;  // and its length
    bool full = false;       // and whether its store refused lines then
    ModelSnapshot model;
  };

  Position End() const { return {commands_.size(), 0}; }
  Position PositionOf(std::uint32_t k) const;
  void Push(const Command& c);
  void TakeCheckpoint(Position at);
  // Doubles the grid's gap, dropping every other checkpoint, until they are few enough.
  void WidenGrid();
  // Replays from `at` towards `to`, at most about `budget` steps, and leaves `at` where it
  // stopped: at `to`, or at the start of a step (the commands of its moment made). Returns the
  // steps made.
  std::uint64_t Replay(Position& at, Position to, std::uint32_t watchFrom,
                       const std::function<void()>& afterStep, std::uint64_t budget);
  // Steps from one position to a later one.
  std::uint64_t StepsBetween(Position from, Position to) const;
  void ShowText(std::size_t text, std::size_t length);
  void AppendLines(std::string& out, Position to, std::size_t* altered) const;

  Simulator& sim_;
  Apply apply_;
  Spacing spacing_;
  std::uint32_t grid_ = CheckpointSpacing::kInterval;  // the gap between checkpoints now
  // In blocks, not one array that doubles: no more than a block beyond what is recorded.
  std::deque<Recorded> commands_;
  std::vector<HumanValues> humans_;      // of the human commands, in order
  std::vector<std::vector<int>> rands_;  // of the rand commands, in order
  std::vector<std::uint64_t> fulls_;     // of the full commands, in order
  std::vector<std::string> conditions_;  // of the break and unbreak commands, as they came
  std::vector<Checkpoint> checkpoints_;
  // The protocol's texts: a Clear starts a new one. The protocol holds the text shown; its slot
  // here holds an empty buffer meanwhile. A kept text has a buffer of its own (in a file of the
  // store, or in memory) while it is one of the kOpenTexts latest; an older one is copied into
  // the one archive and its buffer goes, so a session holds a fixed number of files however
  // many Clears it makes. Shown again, it is copied back into a buffer of its own.
  static constexpr std::size_t kOpenTexts = 8;
  struct KeptText {
    std::optional<ByteBuffer> bytes;  // none while only the archive holds it
    bool inArchive = false;           // a copy of it is in the archive, at offset
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  // The text's own buffer, brought back from the archive if need be.
  ByteBuffer& Open(std::size_t text);
  // Archives the oldest kept texts beyond the kOpenTexts latest.
  void ArchiveOld();
  void DropTextsAfter(std::size_t text);
  std::deque<KeptText> texts_;
  ByteBuffer archive_;
  std::size_t text_ = 0;
  Position cur_;
  std::uint32_t first_ = 1;
  std::uint32_t latest_ = 1;  // the latest step, while an earlier moment is shown
  std::string earlier_;       // scenario lines before the last reset
  // The move under way (BeginGoto): where the replay stands and where it goes.
  struct Move {
    Position at, target;
    std::uint32_t watchFrom = 0;
    std::function<void()> afterStep;
    std::uint64_t done = 0, total = 0;
  };
  std::optional<Move> move_;
};

}  // namespace vantrel::session
