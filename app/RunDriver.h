// Runs a list of commands into the session from the event loop, a slice at a time, so that the
// windows answer and Cancel works between slices: a pass is the one command `step N`, opening a
// session is the file's commands. Each slice makes a number of steps tuned to take about
// kSliceMs; a stop takes effect after the slice that runs, and no slice ever runs inside
// another.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/Command.h"

namespace vantrel {

namespace session {
class Player;
class Session;
}  // namespace session

class RunDriver : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSliceMs = 10;
  // A move's slices are longer: a move of that long is over at once, with no slice between.
  static constexpr int kMoveSliceMs = 20;

  // How a run ended, or kNone while it goes on.
  enum class End {
    kNone,
    kCompleted,     // every command ran
    kCancelled,     // the user ended the run: Cancel, or "&Auto" unticked
    kClosing,       // the program ends
    kProtocolFull,  // the protocol's store refused a line while "&Write log" was on
    kOutOfMemory,   // a step ran out of memory; the std::bad_alloc goes on to the caller
    kBreakpoint,    // an enabled breakpoint held after a step of a pass (see hit())
  };

  explicit RunDriver(session::Session& session, QObject* parent = nullptr);
  ~RunDriver() override;

  // Starts the commands and runs the first slice at once: a run that fits in one slice is over
  // when this returns. Not called while a run goes on. With atBreakpoints, its steps stop after
  // the first at which an enabled breakpoint holds.
  void Start(std::vector<session::Command> commands, bool atBreakpoints = false);
  // The same with a checked scenario's text, read a command at a time as it runs (no list of
  // its commands is kept), each made as it was recorded, never stopping at a breakpoint:
  // opening a session.
  void Start(std::string checkedText);
  // A move in time as a run (Session::BeginGoto): each slice replays for about kMoveSliceMs,
  // then, once the session stands at k, `follow` is given each slice's time (in ms) by whatever
  // shows the moment only after work of its own (the Log's index of lines) until it returns
  // true. The first slice runs at once, so a short move is over when this returns. A stop ends
  // it where the replay has reached; false, starting nothing, when k is out of range.
  bool StartMove(std::uint32_t k, std::uint32_t lead, std::function<void()> afterStep,
                 std::function<bool(int)> follow = {});
  // Ends the run after the slice that runs now, or at once between slices.
  void Stop(End why);

  bool running() const { return running_; }
  // The run is a move; and its target.
  bool moving() const { return running_ && move_.has_value(); }
  std::uint32_t moveTarget() const { return move_ ? move_->target : 0; }
  // Steps made (or, in a move, replayed) so far of the run, and in all. A run that ran out of
  // memory does not count the steps of the slice that failed.
  std::uint64_t done() const;
  std::uint64_t total() const;
  // Milliseconds since the run started.
  qint64 elapsedMs() const { return clock_.elapsed(); }
  // The lines of the `save` commands the run skipped.
  const std::vector<std::uint64_t>& skippedSaves() const;
  // The breakpoint that ended the last run, if one did.
  std::optional<std::size_t> hit() const;
  // For tests: 0 makes every slice one step (or one other command).
  void setSliceMs(int ms);

 signals:
  // A run begins; its first slice follows at once.
  void started();
  // After a slice that leaves the run going.
  void sliceDone();
  // The run is over; `done` steps of it were made.
  void finished(RunDriver::End why, std::uint64_t done);

 private:
  void Begin(std::unique_ptr<session::Player> player);
  void RunSlice();
  void Finish(End why);
  bool ProtocolFull() const;

  void RunMoveSlice(bool& ended);

  session::Session& session_;
  std::unique_ptr<session::Player> player_;
  struct Move {
    std::uint32_t target = 0;
    std::function<bool(int)> follow;
  };
  std::optional<Move> move_;
  QTimer slices_;
  QElapsedTimer clock_;
  int sliceMs_ = kSliceMs;
  std::uint64_t budget_ = 256;  // steps per slice, tuned as the run goes
  End stopRequest_ = End::kNone;
  bool running_ = false;
  bool inSlice_ = false;
};

}  // namespace vantrel
