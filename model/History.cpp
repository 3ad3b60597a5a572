/*
 * Passes user actions to the simulator, records them, and rebuilds earlier moments by restoring a
 * checkpoint and running the recorded actions again. An action first cuts off whatever lies after
 * the moment shown, then is recorded and reaches the model. The Position cur_ ties everything
 * together: it equals End() while the latest moment is shown, and checkpoints_ stays sorted by
 * position so that Goto can search it. Replay drives the simulator directly, because the public
 * actions would cut and record again. Cleared protocol texts wait in texts_, where the slot of the
 * text on show is text_.
 */
#include "model/History.h"

#include <algorithm>

#include "protocol/Cp1251.h"

namespace vantrel {

History::History(Simulator& sim, bool timeTravel, Spacing spacing)
    : sim_(sim), timeTravel_(timeTravel), spacing_(spacing) {
  // With an interval of 0 the first step would checkpoint the very moment Begin has just saved.
  spacing_.interval = std::max(spacing_.interval, 1u);
  spacing_.maxCheckpoints = std::max<std::size_t>(spacing_.maxCheckpoints, 2);
  Begin();
}

// Leaves earlier_ alone, since Reset has just added the closing history's lines to it.
void History::Begin() {
  actions_.clear();
  checkpoints_.clear();
  // Cleared texts kept for moves back give their space back at once.
  for (ByteBuffer& t : texts_) t.release();
  texts_.clear();
  texts_.emplace_back();
  text_ = 0;
  cur_ = {};
  first_ = latest_ = sim_.record().modelTime;
  // This checkpoint at position {0, 0} is what lets Goto find a starting point for every k in
  // range.
  if (timeTravel_) TakeCheckpoint(cur_);
}

// At the end the model's own clock is the answer; latest_ is brought up to date only when Goto
// leaves the end.
std::uint32_t History::Latest() const { return AtLatest() ? sim_.record().modelTime : latest_; }

// The position comes from the caller because a checkpoint may fall inside a running step action,
// which cur_ does not express.
void History::TakeCheckpoint(Position at) {
  checkpoints_.push_back({at, text_, sim_.protocol().Size(), sim_.Snapshot()});
  if (checkpoints_.size() > spacing_.maxCheckpoints) ThinCheckpoints();
}

// The checkpoints older than the last denseSteps steps are at most maxCheckpoints: beyond that
// every other one of them goes, which doubles their spacing. The recent ones all stay.
void History::ThinCheckpoints() {
  const std::uint32_t now = sim_.record().modelTime;
  auto old = [&](const Checkpoint& c) {
    // The subtraction is unsigned and relies on no checkpoint being later than the model's present
    // time, which holds because Step cuts before it takes one.
    return now - c.model.record.modelTime >= spacing_.denseSteps;
  };
  std::size_t olds = 0;
  for (std::size_t i = 1; i < checkpoints_.size(); ++i) olds += old(checkpoints_[i]) ? 1 : 0;
  // TakeCheckpoint compares the count of all checkpoints, this line only the old ones, so many
  // recent checkpoints alone cause no thinning.
  if (olds <= spacing_.maxCheckpoints) return;
  std::size_t kept = 1;  // the first, at the start of the history, always stays
  // Starting with false drops the first old one. With maxCheckpoints 4 and denseSteps 20,
  // checkpoints at times 0, 10 and so on to 70 lose 10, 30 and 50, leaving 0, 20, 40, 60 and 70.
  bool keep = false;
  for (std::size_t i = 1; i < checkpoints_.size(); ++i) {
    const bool isOld = old(checkpoints_[i]);
    if (!isOld || keep) {
      // The test avoids moving an entry onto itself, which could empty it.
      if (kept != i) checkpoints_[kept] = std::move(checkpoints_[i]);
      ++kept;
    }
    if (isOld) keep = !keep;
  }
  checkpoints_.resize(kept);
}

// Everything after the moment shown is dropped: later actions, checkpoints and texts.
void History::Cut() {
  if (AtLatest()) return;
  // A positive offset means the moment lies inside a step action: at {3, 5} action 3 stays with 5
  // steps. At offset 0 the action at that index has not begun and goes too.
  if (cur_.offset > 0) {
    actions_[cur_.action].count = cur_.offset;
    actions_.resize(cur_.action + 1);
  } else {
    actions_.resize(cur_.action);
  }
  while (!checkpoints_.empty() && checkpoints_.back().at > cur_) checkpoints_.pop_back();
  for (std::size_t t = text_ + 1; t < texts_.size(); ++t) texts_[t].release();
  texts_.resize(text_ + 1);
  // {3, 5} is now written {4, 0}. This must come after the checkpoints are dropped: one at {3, 9}
  // lies beyond {3, 5} but not beyond {4, 0}, and would stay.
  cur_ = End();
}

void History::Record(Action action) {
  if (!timeTravel_) return;
  // The stamp is the model's time at this call, and PositionOf needs these times in ascending
  // order.
  action.time = sim_.record().modelTime;
  actions_.push_back(std::move(action));
  cur_ = End();
}

void History::Step(std::uint64_t count) {
  Cut();
  if (!timeTravel_) {
    for (std::uint64_t i = 0; i < count; ++i) sim_.OnStep();
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    // Consecutive steps share one action, so a long run costs a single entry.
    const bool merge = !actions_.empty() && actions_.back().kind == Action::Kind::kStep;
    // With 50 steps already in action 3 the place is {3, 50}, not End(), which would claim that
    // the whole action is done however far it still grows.
    const Position at = merge ? Position{actions_.size() - 1, actions_.back().count} : End();
    if (sim_.record().modelTime - checkpoints_.back().model.record.modelTime >= spacing_.interval)
      TakeCheckpoint(at);
    if (merge) {
      actions_.back().count += 1;
    } else {
      Action a;
      a.kind = Action::Kind::kStep;
      a.count = 1;
      a.time = sim_.record().modelTime;
      actions_.push_back(std::move(a));
    }
    cur_ = End();
    // The step runs last, so a checkpoint taken above holds the model as it stood before it.
    sim_.OnStep();
  }
}

void History::Reset() {
  Cut();
  if (timeTravel_) {
    // The lines must be written before Begin clears the actions, and after the cut, so that undone
    // actions stay out of them.
    AppendLines(earlier_, cur_, nullptr);
    earlier_ += "reset\n";
  }
  sim_.OnReset();
  Begin();
}

// The switches first: a reset with "Write log" off would write no first lines.
void History::ResetToStartUp() {
  if (!sim_.record().writeLog) WriteLog(true);
  if (sim_.record().live) Live(false);
  Reset();
  // Coming after the Reset, these changes become the first actions of the new history.
  if (!(sim_.timeouts() == Timeouts{}))
    TuneTimeouts([](Timeouts& t) {
      t = Timeouts{};
      return true;
    });
}

// The call is recorded whatever the model answers; a replay makes it again and ignores the result.
bool History::FloorCall(bool up, int floor) {
  Cut();
  Action a;
  a.kind = Action::Kind::kCall;
  a.flag = up;
  // The replay hands on this byte, so the floor must fit in it.
  a.floor = static_cast<std::uint8_t>(floor);
  Record(std::move(a));
  return sim_.OnFloorCall(up, floor);
}

void History::CabinCall(int floor) {
  Cut();
  Action a;
  a.kind = Action::Kind::kCabin;
  a.floor = static_cast<std::uint8_t>(floor);
  Record(std::move(a));
  sim_.OnCabinCall(floor);
}

AddOutcome History::AddHuman(const std::function<bool(Human&)>& dialog) {
  Cut();
  Action a;
  // The wrapper copies the fields once the dialog has accepted them, so a replay can fill in the
  // same passenger without asking anyone.
  const AddOutcome outcome = sim_.OnAddHuman([&](Human& h) {
    if (!dialog(h)) return false;
    a.kind = Action::Kind::kHuman;
    a.name = h.name;
    a.floor = h.currentFloor;
    a.target = h.targetFloor;
    a.value = h.waitFor;
    a.at = h.enterModelAt;
    return true;
  });
  // A cancelled offer is recorded too, so that a replay takes the model through the same offer and
  // refusal.
  if (outcome == AddOutcome::kCancelled) a.kind = Action::Kind::kHumanCancel;
  Record(std::move(a));
  return outcome;
}

void History::WriteLog(bool on) {
  Cut();
  Action a;
  a.kind = Action::Kind::kWriteLog;
  a.flag = on;
  Record(std::move(a));
  sim_.OnWriteLog(on);
}

void History::Live(bool on) {
  Cut();
  Action a;
  a.kind = Action::Kind::kLive;
  a.flag = on;
  Record(std::move(a));
  sim_.OnLive(on);
}

bool History::TuneTimeouts(const std::function<bool(Timeouts&)>& dialog) {
  Cut();
  const Timeouts before = sim_.timeouts();
  if (!sim_.OnTimeoutsWindow(dialog)) return false;
  // Comparing with the earlier values records what the model holds after the dialog, one action
  // per changed value, and nothing for an OK without changes.
  for (std::size_t i = 0; i < Timeouts::kCount; ++i) {
    if (sim_.timeouts().At(i) == before.At(i)) continue;
    Action a;
    a.kind = Action::Kind::kTimeout;
    a.count = static_cast<std::uint32_t>(i);
    a.value = static_cast<std::uint32_t>(sim_.timeouts().At(i));
    Record(std::move(a));
  }
  return true;
}

// The text goes aside, not away: an earlier moment shows it again.
void History::Clear() {
  Cut();
  if (!timeTravel_) {
    sim_.ClearProtocol();
    return;
  }
  Action a;
  a.kind = Action::Kind::kClear;
  Record(std::move(a));
  // After the cut text_ is the last slot, so the new one gets index text_ + 1, the slot a replayed
  // clear moves to.
  texts_.emplace_back();
  sim_.ClearProtocolInto(texts_[text_]);
  ++text_;
}

bool History::Queue(const std::vector<int>& values) {
  RandomState state = sim_.random().Save();
  const std::size_t before = state.queued.size();
  state.queued.insert(state.queued.end(), values.begin(), values.end());
  sim_.random().Load(state);
  return sim_.random().Save().queued.size() == before + values.size();
}

// Only the generator's state is replaced; the place in the queued values stays as saved.
void History::SeedSource(std::uint32_t seed) {
  RandomState state = sim_.random().Save();
  state.generator = seed;
  sim_.random().Load(state);
}

bool History::CanQueueRandom() {
  const RandomState before = sim_.random().Save();
  RandomState probe = before;
  probe.queued.push_back(0);
  sim_.random().Load(probe);
  const bool keeps = sim_.random().Save().queued.size() == probe.queued.size();
  sim_.random().Load(before);
  return keeps;
}

bool History::QueueRandom(const std::vector<int>& values) {
  Cut();
  // Recording waits for success, so a refused queue leaves no action behind.
  if (!Queue(values)) return false;
  Action a;
  a.kind = Action::Kind::kRand;
  a.values = values;
  Record(std::move(a));
  return true;
}

void History::Seed(std::uint32_t seed) {
  Cut();
  Action a;
  a.kind = Action::Kind::kSeed;
  a.count = seed;
  Record(std::move(a));
  SeedSource(seed);
}

// Needs k at or after first_, or no action would precede it. Take 10 steps from time 1, then a
// call and 5 more steps at time 11: k = 4 gives {0, 3}, and k = 11 gives {2, 0}, with the call
// done.
History::Position History::PositionOf(std::uint32_t k) const {
  if (k >= Latest()) return End();
  // The step action whose steps cover k: the last action made at a time up to k.
  auto it = std::upper_bound(actions_.begin(), actions_.end(), k,
                             [](std::uint32_t t, const Action& a) { return t < a.time; });
  const std::size_t i = static_cast<std::size_t>(it - actions_.begin()) - 1;
  return {i, k - actions_[i].time};
}

void History::ShowText(std::size_t text, std::size_t length) {
  // The text on show first goes back to its own slot, then the wanted one is taken out; the
  // reverse order would mix the slots up.
  if (text != text_) {
    sim_.ExchangeProtocolText(texts_[text_]);
    sim_.ExchangeProtocolText(texts_[text]);
    text_ = text;
  }
  sim_.SetProtocolLength(length);
}

// Replays the recorded actions between two positions, with nothing shown.
void History::Replay(Position from, Position to, std::uint32_t watchFrom,
                     const std::function<void()>& afterStep) {
  // The size test is needed because `to` may be End(), whose index lies one past the last action.
  for (std::size_t i = from.action; i <= to.action && i < actions_.size(); ++i) {
    const Action& a = actions_[i];
    if (a.kind == Action::Kind::kStep) {
      // From {3, 50} to {5, 10} this runs action 3 from its 50th step on, applies action 4 whole
      // and runs 10 steps of action 5.
      const std::uint32_t begin = i == from.action ? from.offset : 0;
      const std::uint32_t end = i == to.action ? to.offset : a.count;
      for (std::uint32_t s = begin; s < end; ++s) {
        sim_.OnStep();
        if (afterStep && sim_.record().modelTime > watchFrom) afterStep();
      }
    } else if (i < to.action) {
      // An action at index to.action itself has not been made at that moment and is left out.
      Apply(a);
    }
  }
}

void History::Apply(const Action& a) {
  switch (a.kind) {
    case Action::Kind::kStep:
      for (std::uint32_t s = 0; s < a.count; ++s) sim_.OnStep();
      break;
    case Action::Kind::kCall:
      sim_.OnFloorCall(a.flag, a.floor);
      break;
    case Action::Kind::kCabin:
      sim_.OnCabinCall(a.floor);
      break;
    case Action::Kind::kHuman:
      sim_.OnAddHuman([&a](Human& h) {
        h.name = a.name;
        h.currentFloor = a.floor;
        h.targetFloor = a.target;
        h.waitFor = a.value;
        h.enterModelAt = a.at;
        return true;
      });
      break;
    case Action::Kind::kHumanCancel:
      sim_.OnAddHuman([](Human&) { return false; });
      break;
    case Action::Kind::kWriteLog:
      sim_.OnWriteLog(a.flag);
      break;
    case Action::Kind::kLive:
      sim_.OnLive(a.flag);
      break;
    case Action::Kind::kTimeout:
      sim_.OnTimeoutsWindow([&a](Timeouts& t) {
        t.At(a.count) = static_cast<std::int32_t>(a.value);
        return true;
      });
      break;
    case Action::Kind::kClear:
      // The current text stays intact for earlier moments, and the replayed steps fill the next
      // one from length 0.
      ShowText(text_ + 1, 0);
      break;
    case Action::Kind::kRand:
      Queue(a.values);
      break;
    case Action::Kind::kSeed:
      SeedSource(a.count);
      break;
  }
}

bool History::Goto(std::uint32_t k, std::uint32_t lead, const std::function<void()>& afterStep) {
  if (!timeTravel_ || k < first_ || k > Latest()) return false;
  // Must be saved before cur_ moves, as Latest() reads latest_ from then on.
  if (AtLatest()) latest_ = sim_.record().modelTime;
  const Position target = PositionOf(k);
  // With a watcher the last steps must run again even when k is already shown.
  if (target == cur_ && !afterStep) return true;
  // The replay starts at the nearest checkpoint before the last `lead` steps into k, so that
  // they are run again and whoever watches the automata sees them; the moment shown serves
  // when it is nearer.
  const std::uint32_t watchFrom = k - std::min(std::max(lead, 1u), k - first_);
  // With first_ 1 and lead 5, k = 100 gives watchFrom 95, while k = 3 is held at 1.
  const Position before = watchFrom < k ? PositionOf(watchFrom) : target;
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), before,
                             [](const Position& p, const Checkpoint& c) { return p < c.at; });
  // There is always an entry before `it`: neither thinning nor Cut removes the checkpoint at {0,
  // 0}.
  const Checkpoint& from = *(it - 1);

  Display& shown = sim_.display();
  // The figures go while their passengers still exist and the display is still attached; Restore
  // may replace the passengers.
  for (int f = 0; f < kFloorCount; ++f)
    for (const auto& h : sim_.floorQueue(f)) shown.HumanRemoved(*h);
  for (const auto& h : sim_.cabinList()) shown.HumanRemoved(*h);
  for (const auto& h : sim_.pendingList()) shown.HumanRemoved(*h);
  sim_.SetDisplay(nullptr);  // the replay repeats no message and shows nothing
  Position start = cur_;
  // The moment shown serves only if it lies between the checkpoint and `before`. Going from 90 to
  // 100 with a checkpoint at 64 replays from 90; a step back always restores.
  if (!(cur_ <= before && from.at <= cur_)) {
    sim_.Restore(from.model);
    ShowText(from.text, from.length);
    start = from.at;
  }
  // Until this returns cur_ still names the old moment, so afterStep must not act on the history.
  Replay(start, target, watchFrom, afterStep);
  cur_ = target;
  // Attached again before the passengers are announced, so that their figures reach the window.
  sim_.SetDisplay(&shown);
  sim_.AnnounceHumans();
  shown.InvalidateShaft();
  shown.RefreshButtonsAndQueues();
  shown.RedrawShaft();
  shown.RefreshLog();
  shown.ShowRecord();
  return true;
}

bool NameWord(std::string_view cp1251, std::string& out) {
  const std::string utf8 = Cp1251ToUtf8(cp1251);
  // A double quote matters only at the front: ab"c stays bare, while a "b" has a space and becomes
  // "a 'b'" with the result false.
  const bool bare = !utf8.empty() && utf8 != "*" && utf8.front() != '"' &&
                    utf8.find_first_of(" \t#") == std::string::npos;
  if (bare) {
    out += utf8;
    return true;
  }
  bool exact = true;
  out.push_back('"');
  for (char c : utf8) {
    if (c == '"') {
      exact = false;
      c = '\'';
    }
    out.push_back(c);
  }
  out.push_back('"');
  return exact;
}

void History::AppendLines(std::string& out, Position to, std::size_t* altered) const {
  auto number = [&out](std::uint64_t v) {
    out.push_back(' ');
    out += std::to_string(v);
  };
  // An action is written if it has at least begun: `to` {3, 5} includes action 3 with 5 steps, {3,
  // 0} ends after action 2.
  for (std::size_t i = 0; i < actions_.size() && Position{i, 0} < to; ++i) {
    const Action& a = actions_[i];
    switch (a.kind) {
      case Action::Kind::kStep:
        out += "step";
        number(i == to.action ? to.offset : a.count);
        break;
      case Action::Kind::kCall:
        out += a.flag ? "call up" : "call down";
        number(a.floor);
        break;
      case Action::Kind::kCabin:
        out += "cabin";
        number(a.floor);
        break;
      case Action::Kind::kHuman:
        out += "human ";
        if (!NameWord(a.name, out) && altered) ++*altered;
        number(a.floor);
        number(a.target);
        number(a.value);
        number(a.at);
        break;
      case Action::Kind::kHumanCancel:
        out += "human-cancel";
        break;
      case Action::Kind::kWriteLog:
        out += a.flag ? "writelog on" : "writelog off";
        break;
      case Action::Kind::kLive:
        out += a.flag ? "live on" : "live off";
        break;
      case Action::Kind::kTimeout:
        out += "timeout ";
        out += kTimeoutFields[a.count].name;
        number(a.value);
        break;
      case Action::Kind::kClear:
        out += "clear";
        break;
      case Action::Kind::kRand:
        out += "rand";
        for (int v : a.values) number(static_cast<std::uint64_t>(v));
        break;
      case Action::Kind::kSeed:
        out += "seed";
        number(a.count);
        break;
    }
    out.push_back('\n');
  }
}

std::string History::ScenarioLines(std::size_t* altered) const {
  std::string out = earlier_;
  // Ending at cur_ leaves out actions that the next cut would drop.
  AppendLines(out, cur_, altered);
  return out;
}

std::size_t History::HeapBytes() const {
  std::size_t n = actions_.capacity() * sizeof(Action) + earlier_.capacity() +
                  checkpoints_.capacity() * sizeof(Checkpoint) + texts_.size() * sizeof(ByteBuffer);
  // Names of up to 15 bytes are taken to sit inside the string object, already counted with the
  // actions.
  for (const Action& a : actions_)
    n += (a.name.capacity() > 15 ? a.name.capacity() : 0) + a.values.capacity() * sizeof(int);
  for (const Checkpoint& c : checkpoints_) n += c.model.HeapBytes();
  return n;
}

}  // namespace vantrel
