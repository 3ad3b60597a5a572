// The one owner of a session: the random source, the model and the history. Every front end
// (the runner, the window, a test) makes commands through Do, moves in time through Goto, asks
// CanDo what is usable, reads the model through its const face, and hears of every change
// through one observer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/Random.h"
#include "model/Simulator.h"
#include "model/Snapshot.h"
#include "session/Breakpoints.h"
#include "session/Command.h"
#include "session/History.h"

namespace vantrel::session {

// What changed, as the observer hears it: a set of these bits.
enum Change : unsigned {
  kStepped = 1u << 0,      // one step ran (told after every step)
  kModel = 1u << 1,        // the model changed otherwise: a call, a switch, a passenger, a timeout
  kHistory = 1u << 2,      // the history's range changed: a cut, a reset, a new start
  kMoved = 1u << 3,        // the moment shown moved in time; everything shown is to be drawn anew
  kReset = 1u << 4,        // the model was reset, or the session began anew
  kText = 1u << 5,         // the protocol's text was replaced by a Clear
  kBreakpoints = 1u << 6,  // a breakpoint was set, changed or removed
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void SessionChanged(unsigned changes) = 0;
};

struct Outcome {
  enum class Status : std::uint8_t {
    kDone,       // made (and recorded, when it changes the model)
    kUnchanged,  // it would change nothing: not made, not recorded, the history not cut
    kRefused,    // the model refused it with a message to the display; nothing changed
    kFailed,     // a save failed, or a goto out of range: the reason is in `text`
  };
  Status status = Status::kDone;
  // kFailed: the reason; state, stats and verify: the JSON object.
  std::string text;
  // verify: an invariant or the serve property failed.
  bool violated = false;
  // human: what became of him.
  AddOutcome added = AddOutcome::kCancelled;
  // step: the steps made (fewer than asked when the protocol's store filled, or at the last
  // step of the model's time).
  std::uint32_t steps = 0;
  bool ok() const { return status == Status::kDone || status == Status::kUnchanged; }
};

class Session {
 public:
  // A fresh run's seed: a scenario that gives none runs with it.
  static constexpr std::uint32_t kRunSeed = 1;
  // The model's time is 32 bits: no step runs from this one.
  static constexpr std::uint32_t kLastStep = 4294967295u;

  // The model is made but not started; the display and the store are given before Start.
  explicit Session(std::uint32_t seed = kRunSeed, CheckpointSpacing spacing = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  // Where the protocol's bytes live (protocol/Store.h); false when they stay in memory, with
  // the reason in *error when the store's folder could not be used.
  bool UseProtocolStore(const StoreSettings& settings, std::string* error);
  // The display the model refreshes and shows its messages on; null for none. It must outlive
  // its use.
  void SetDisplay(Display* display);
  // Sees every predicate and action of the automata; null for none. The session watches them
  // itself for its breakpoints and passes every call on to this observer.
  void SetAutomatonObserver(AutomatonObserver* observer) { trace_.SetForward(observer); }
  void SetObserver(Observer* observer) { observer_ = observer; }

  // The model starts as the program does, and the session begins; the saved session's first
  // line sets the seed given at construction.
  void Start();
  // The model back as a fresh run starts it (the run seed, the timeouts at their defaults,
  // "Write log" on, "Live" off), and the session begins there with nothing before it: a
  // scenario opened next is the whole session.
  void Restart();

  // Makes one command at the moment shown. A command that changes the model first cuts the
  // history there and is recorded; one that would change nothing is not made.
  Outcome Do(const Command& c);
  // Moves to step k of the history (see History::Goto); false, changing nothing, out of range.
  bool Goto(std::uint32_t k, std::uint32_t lead = 1, const std::function<void()>& afterStep = {});
  // The same move a slice at a time (History::BeginGoto), for a front end that must keep
  // answering: after each slice the display shows the moment the replay has reached, and the
  // observer hears kMoved once, when the move ends, at k or where StopGoto left it. A command
  // made while a move is under way ends it where it has got to, and is made there.
  bool BeginGoto(std::uint32_t k, std::uint32_t lead = 1, std::function<void()> afterStep = {});
  // Replays about `budget` more steps; true once the move is over.
  bool AdvanceGoto(std::uint64_t budget);
  void StopGoto();
  bool Moving() const { return history_.Moving(); }
  // Whether a command of this kind can be made now: goto while the history holds more than one
  // step, timeout while the model is at its first step; every other kind always.
  bool CanDo(Kind kind) const;
  bool CanGoBack() const { return history_.Current() > history_.First(); }
  bool CanGoForward() const { return history_.Current() < history_.Latest(); }

  const Simulator& model() const { return sim_; }
  const History& history() const { return history_; }
  std::uint32_t First() const { return history_.First(); }
  std::uint32_t Latest() const { return history_.Latest(); }
  std::uint32_t Current() const { return history_.Current(); }
  // The passenger "Add human" offers now: the next name, entering at the current step.
  Human OfferedHuman() const;

  // The session as scenario lines (UTF-8): `seed S` first unless it began with Restart, then
  // every command up to the moment shown. *altered counts names that could not be written
  // exactly.
  std::string ScenarioText(std::size_t* altered = nullptr) const;
  // Whether the history changed since the session began or was last marked saved.
  bool Modified() const { return modified_; }
  void MarkSaved() { modified_ = false; }

  // For a run that writes its protocol out as it goes and never moves in time: the text held so
  // far goes into `empty`, and the protocol goes on in the buffer that was there.
  void HandOverProtocol(ByteBuffer& empty) { sim_.ExchangeProtocolText(empty); }

  // Breakpoints. They are set and removed through Do(Command::Break(...)) and
  // Do(Command::Unbreak(...)), so the history records them; a `step` never stops at them.
  const BreakpointSet& breakpoints() const { return breakpoints_; }
  // What the automata did in the last step.
  const StepTrace& stepTrace() const { return trace_; }
  const HitIndex& hitIndex() const { return index_; }
  // For a run that never moves back in time (a streamed run): the steps keep no index of where
  // the automata went, since only breakpoints set at an earlier moment and searches backwards
  // read it. It takes some 2 bytes a step.
  void KeepNoHitIndex() { indexing_ = false; }
  struct HitStop {
    std::uint32_t steps = 0;                // the steps made
    std::optional<std::size_t> breakpoint;  // the one that stopped them
  };
  // Runs up to `steps` steps (a Pass, a slice of Auto, "Run to next hit", and "Continue over
  // this hit", which is the same: it starts with the next step), recorded as plain steps, and
  // stops after the first step at which an enabled breakpoint holds on its N-th hit.
  HitStop RunToHit(std::uint32_t steps);
  // "Back to previous hit": moves to the latest earlier step at which an enabled breakpoint
  // held (every hit counts here, whatever its N); which one, or nothing (nothing moves).
  std::optional<std::size_t> BackToHit();
  // The latest step before `before` (and after the history's first) at which the condition
  // held. States and arcs come from the index; a text from the protocol shown, scanned back;
  // the rest by replaying back a checkpoint's gap at a time, the moment shown put back after.
  std::optional<std::uint32_t> PreviousHit(const Condition& c, std::uint32_t before);
  // Why the last search back for a text found nothing though it could not look everywhere: a
  // text a Clear put aside that could not be read. Empty when it looked everywhere.
  const std::string& unreadText() const { return unreadText_; }

  // For the Log view: the protocol's clears and shortenings, and the view's own marks.
  ProtocolWatch& protocolWatch() { return sim_.protocolWatch(); }

 private:
  // Makes a recorded command again, as a replay does: nothing recorded, nothing cut.
  void Apply(const Command& c);
  Outcome Made(unsigned changes);
  void Notify(unsigned changes) {
    if (observer_) observer_->SessionChanged(changes);
  }
  Outcome Make(const Command& c);
  // Cuts the history at the moment shown, with what was found after it.
  void Cut();
  void NoteBreakpointsAgain(const std::vector<Command>& dropped);
  void DropLaterNotesOf(const std::string& condition);
  static std::string NotedCondition(const Command& n);
  void FindHeld(Breakpoint& b, std::uint32_t after);
  struct StepStop {
    const Condition* until = nullptr;  // stop after the step at which it holds
    bool atBreakpoints = false;        // stop after the step at which a breakpoint stops
    std::optional<std::size_t> breakpoint;
    bool held = false;
  };
  Outcome Step(std::uint32_t steps, StepStop* stop = nullptr);
  Outcome RunUntil(const Command& c);
  Outcome BackUntil(const Command& c);
  std::optional<std::uint32_t> TextBefore(const Condition& c, std::uint32_t before);
  std::optional<std::uint32_t> ReplayBefore(const Condition& c, std::uint32_t before,
                                            std::uint32_t after);
  Outcome AddHuman(const Command& c);
  Outcome Save(const std::string& path);
  Outcome Verify(const Command& c);
  // Every figure goes, the model is changed by `change` with nothing shown, then it is shown
  // whole again.
  void Quietly(const std::function<void()>& change);

  ScriptedRandom random_;
  Simulator sim_;
  // The model as it was made, before it started: a restart begins from it.
  ModelSnapshot made_;
  History history_;
  StepTrace trace_;
  BreakpointSet breakpoints_;
  HitIndex index_;
  bool indexing_ = true;
  Observer* observer_ = nullptr;
  std::optional<std::uint32_t> seedLine_;
  std::string unreadText_;
  bool modified_ = false;
};

}  // namespace vantrel::session
