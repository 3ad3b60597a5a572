#include "session/Session.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "model/SaveFile.h"
#include "model/Snapshot.h"
#include "protocol/StepBlocks.h"
#include "protocol/StepMarkers.h"
#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/Verify.h"

namespace vantrel::session {

using Status = Outcome::Status;

namespace {
Outcome With(Status status, std::string text = {}) {
  Outcome o;
  o.status = status;
  o.text = std::move(text);
  return o;
}
}  // namespace

Session::Session(std::uint32_t seed, CheckpointSpacing spacing)
    : sim_(random_),
      made_(sim_.Snapshot()),
      history_(
          sim_, [this](const Command& c) { Apply(c); }, spacing) {
  random_.Seed(seed);
  if (seed != kRunSeed) seedLine_ = seed;
  sim_.SetObserver(&trace_);
}

Session::~Session() { sim_.SetDisplay(nullptr); }

bool Session::UseProtocolStore(const StoreSettings& settings, std::string* error) {
  return sim_.UseProtocolStore(settings, error);
}

void Session::SetDisplay(Display* display) { sim_.SetDisplay(display); }

void Session::Start() {
  sim_.Start();
  history_.Begin();
  index_.Begin(history_.First(), sim_);
  modified_ = false;
  Notify(kReset | kHistory | kMoved);
}

void Session::Quietly(const std::function<void()>& change) {
  Display& shown = sim_.display();
  for (int f = 0; f < kFloorCount; ++f)
    for (const auto& h : sim_.floorQueue(f)) shown.HumanRemoved(*h);
  for (const auto& h : sim_.cabinList()) shown.HumanRemoved(*h);
  for (const auto& h : sim_.pendingList()) shown.HumanRemoved(*h);
  sim_.SetDisplay(nullptr);  // nothing is shown meanwhile, and no message repeated
  change();
  sim_.SetDisplay(&shown);
  sim_.AnnounceHumans();
  shown.InvalidateShaft();
  shown.RefreshButtonsAndQueues();
  shown.RedrawShaft();
  shown.RefreshLog();
  shown.ShowRecord();
}

void Session::Restart() {
  Quietly([this] {
    // A model made anew and started: the protocol's store, the display and the observers
    // stay.
    sim_.Restore(made_);
    random_.Forget();
    random_.Load(RandomState{kRunSeed, 0, 0});
    sim_.Start();
  });
  history_.Begin();
  history_.Forget();
  index_.Begin(history_.First(), sim_);
  breakpoints_.RemoveAll();
  trace_.KeepLines(false);
  seedLine_.reset();
  modified_ = false;
  Notify(kReset | kHistory | kMoved | kText);
}

Human Session::OfferedHuman() const {
  Human h;
  h.name = "Human#" + std::to_string(sim_.record().nextHumanNumber);
  h.enterModelAt = sim_.record().modelTime;
  return h;
}

bool Session::CanDo(Kind kind) const {
  switch (kind) {
    case Kind::kGoto:
      return history_.First() < history_.Latest();
    case Kind::kTimeout:
      return sim_.TimeoutsTunable();
    default:
      return true;
  }
}

Outcome Session::Made(unsigned changes) {
  modified_ = true;
  Notify(changes);
  return {};
}

Outcome Session::Do(const Command& c) {
  const bool wasFull = sim_.protocol().Full();
  Outcome o = Make(c);
  // The store refused a line: that is recorded, so that a replay with more room stops at the
  // same byte.
  if (!wasFull && sim_.protocol().Full() && o.status != Status::kUnchanged &&
      ChangesModel(c.kind) && c.kind != Kind::kFull)
    history_.Record(Command::Full(sim_.protocol().Size()));
  return o;
}

Outcome Session::Make(const Command& c) {
  // A command ends a move in slices where it has got to, and is made there.
  StopGoto();
  const bool wasLatest = history_.AtLatest();
  // The moment shown becomes the latest: a change made in the past drops what followed it.
  auto cut = [&] {
    Cut();
    return wasLatest ? 0u : unsigned{kHistory};
  };
  switch (c.kind) {
    case Kind::kStep:
      return Step(c.steps);
    case Kind::kReset: {
      cut();
      history_.BeforeReset();
      sim_.OnReset();
      history_.Begin();
      index_.Begin(history_.First(), sim_);
      breakpoints_.Restart(history_.First());
      return Made(kReset | kHistory | kModel);
    }
    case Kind::kCall: {
      if (c.up ? (c.floor >= kTopFloor) : (c.floor <= kBottomFloor || c.floor > kTopFloor))
        return With(Status::kRefused);
      if (sim_.FloorCallCounter(c.up, c.floor) != 0) return With(Status::kUnchanged);
      const unsigned changes = cut();
      history_.Record(c);
      sim_.OnFloorCall(c.up, c.floor);
      return Made(changes | kModel);
    }
    case Kind::kCabin: {
      if (c.floor > kTopFloor) return With(Status::kRefused);
      if (sim_.record().cabinCallBoxes[c.floor]) return With(Status::kUnchanged);
      const unsigned changes = cut();
      history_.Record(c);
      sim_.OnCabinCall(c.floor);
      return Made(changes | kModel);
    }
    case Kind::kHuman:
    case Kind::kHumanCancel:
      return AddHuman(c);
    case Kind::kWriteLog:
    case Kind::kLive: {
      const bool now = c.kind == Kind::kWriteLog ? sim_.record().writeLog : sim_.record().live;
      if (now == c.on) return With(Status::kUnchanged);
      const unsigned changes = cut();
      history_.Record(c);
      Apply(c);
      return Made(changes | kModel);
    }
    case Kind::kRand: {
      const unsigned changes = cut();
      history_.Record(c);
      Apply(c);
      return Made(changes | kModel);
    }
    case Kind::kSeed: {
      if (random_.generator() == c.seed) return With(Status::kUnchanged);
      const unsigned changes = cut();
      history_.Record(c);
      Apply(c);
      return Made(changes | kModel);
    }
    case Kind::kTimeout: {
      if (!sim_.TimeoutsTunable()) {
        // The model says why, as the dialog's menu item does.
        sim_.OnTimeoutsWindow([](Timeouts&) { return false; });
        return With(Status::kRefused);
      }
      if (c.timeout >= Timeouts::kCount || !Timeouts::InRange(c.value))
        return With(Status::kRefused);
      if (sim_.timeouts().At(c.timeout) == c.value) return With(Status::kUnchanged);
      const unsigned changes = cut();
      history_.Record(c);
      Apply(c);
      return Made(changes | kModel);
    }
    case Kind::kClear: {
      const unsigned changes = cut();
      history_.Clear();
      return Made(changes | kText);
    }
    case Kind::kFull: {
      const unsigned changes = cut();
      history_.Record(c);
      Apply(c);
      return Made(changes | kModel);
    }
    case Kind::kGoto:
      if (!Goto(c.toStep))
        return With(Status::kFailed, "goto " + std::to_string(c.toStep) +
                                         ": the history holds steps " +
                                         std::to_string(history_.First()) + ".." +
                                         std::to_string(history_.Latest()));
      return {};
    case Kind::kBreak: {
      std::string error;
      std::optional<BreakpointSet::Refill> refill;
      if (!breakpoints_.Set(c.condition, Current(), &error, &refill))
        return With(Status::kFailed, error);
      history_.Note(c);
      if (!history_.AtLatest()) {
        // Set at an earlier moment, it stands from there on as set, and counts the later steps
        // the history holds too.
        const auto set = ParseBreakpoint(c.condition, nullptr);
        DropLaterNotesOf(set->condition.text);
        history_.SpareFromLaterUnbreakAll(NotedCondition, set->condition.text);
        if (refill) FindHeld(breakpoints_.at(refill->breakpoint), refill->after);
        // The list in the order a replay of the history makes it, so that an opened session
        // numbers its breakpoints as this one does.
        breakpoints_.Reorder(history_.BreakpointsNoted(NotedCondition));
      }
      trace_.KeepLines(breakpoints_.NeedLines());
      return Made(kBreakpoints);
    }
    case Kind::kUnbreak: {
      const bool removed =
          c.condition.empty() ? breakpoints_.RemoveAll() : breakpoints_.Remove(c.condition);
      if (!removed) return With(Status::kUnchanged);
      history_.Note(c);
      if (!history_.AtLatest()) DropLaterNotesOf(c.condition);
      trace_.KeepLines(breakpoints_.NeedLines());
      return Made(kBreakpoints);
    }
    case Kind::kRunUntil:
      return RunUntil(c);
    case Kind::kBackUntil:
      return BackUntil(c);
    case Kind::kSave:
      return Save(c.path);
    case Kind::kState:
      return With(Status::kDone, StateJson(sim_));
    case Kind::kStats:
      return With(Status::kDone, StatsJson(sim_));
    case Kind::kVerify:
      return Verify(c);
  }
  return With(Status::kRefused);
}

// The condition a break or unbreak command names, as the breakpoints know it.
std::string Session::NotedCondition(const Command& n) {
  if (n.kind == Kind::kBreak) {
    const auto b = ParseBreakpoint(n.condition, nullptr);
    return b ? b->condition.text : n.condition;
  }
  const auto u = ParseCondition(n.condition, nullptr);
  return u ? u->text : n.condition;
}

// The later break and unbreak lines of this condition (of every one when it is empty).
void Session::DropLaterNotesOf(const std::string& condition) {
  const auto named = ParseCondition(condition, nullptr);
  history_.DropLaterNotes([&named](const Command& c) {
    if (!named) return true;
    if (c.kind == Kind::kBreak) {
      const auto b = ParseBreakpoint(c.condition, nullptr);
      return b && b->condition.text == named->text;
    }
    const auto u = ParseCondition(c.condition, nullptr);
    return u && u->text == named->text;
  });
}

void Session::Cut() {
  const std::vector<Command> dropped = history_.Cut();
  // What was found after the moment shown went with the steps a change in the past dropped.
  const std::uint32_t now = Current();
  index_.CutAfter(now);
  breakpoints_.CutAfter(now);
  if (!dropped.empty()) NoteBreakpointsAgain(dropped);
}

// The break and unbreak lines after the moment shown are gone with the cut, but the
// breakpoints stay as they are: each one those lines named is noted again here, so that the
// session saved sets it as it stands, and a count that began after here begins here.
void Session::NoteBreakpointsAgain(const std::vector<Command>& dropped) {
  const std::uint32_t now = Current();
  bool all = false;
  std::vector<std::string> named;
  for (const Command& c : dropped) {
    if (c.kind == Kind::kBreak) {
      if (auto b = ParseBreakpoint(c.condition, nullptr)) named.push_back(b->condition.text);
    } else if (auto cond = ParseCondition(c.condition, nullptr)) {
      named.push_back(cond->text);
    } else {
      all = true;  // `unbreak all`
    }
  }
  if (all) {
    history_.Note(Command::Unbreak(""));
    for (std::size_t i = 0; i < breakpoints_.size(); ++i) {
      Breakpoint& b = breakpoints_.at(i);
      b.spans.clear();
      b.held.Clear();
      b.blind.Clear();
      history_.Note(Command::Break(b.Text()));
      breakpoints_.Set(b.Text(), now, nullptr);
    }
    return;
  }
  // In the list's order, so that the session saved lists them in the same order.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < breakpoints_.size(); ++i) {
    const Breakpoint& b = breakpoints_.at(i);
    const auto it = std::find(named.begin(), named.end(), b.condition.text);
    if (it == named.end()) continue;
    named.erase(std::remove(named.begin(), named.end(), b.condition.text), named.end());
    lines.push_back(b.Text());
  }
  for (const std::string& gone : named) history_.Note(Command::Unbreak(gone));
  for (const std::string& line : lines) {
    const auto b = ParseBreakpoint(line, nullptr);
    std::size_t i = 0;
    while (breakpoints_.at(i).condition.text != b->condition.text) ++i;
    if (breakpoints_.at(i).spans.empty()) {
      // Set only after here: from here on it is a new one, the last in the list.
      history_.Note(Command::Unbreak(b->condition.text));
      breakpoints_.Remove(b->condition.text);
    }
    history_.Note(Command::Break(line));
    breakpoints_.Set(line, now, nullptr);
  }
}

// The steps after `after`, up to the latest the history holds, at which a breakpoint set at an
// earlier moment held: from the index, or by running them again.
void Session::FindHeld(Breakpoint& b, std::uint32_t after) {
  const std::uint32_t shown = Current();
  const std::uint32_t upTo = Latest();
  if (upTo <= after) return;
  b.held.CutAfter(after);
  b.blind.CutAfter(after);
  if (b.condition.Indexed()) {
    index_.Steps(b.condition, after, upTo, b.held);
    b.CountAt(shown);
    return;
  }
  const bool text = b.condition.kind == Condition::Kind::kText;
  trace_.KeepLines(true);
  Goto(upTo, upTo - after, [&] {
    const std::uint32_t k = sim_.record().modelTime;
    const bool seen = sim_.record().writeLog && !sim_.protocol().Full();
    std::string_view lines;
    if (text && seen) {
      // The step's block, from its begin marker, as a step sees it.
      const std::string_view bytes = sim_.protocol().Bytes();
      lines = bytes.substr(LastBeginMarkerBefore(bytes, bytes.size()).value_or(0));
    }
    if (text && !seen) b.blind.Add(k);
    if (Holds(b.condition, StepView{trace_, sim_, lines, seen})) b.held.Add(k);
  });
  Goto(shown);
  trace_.KeepLines(breakpoints_.NeedLines());
  b.CountAt(shown);
}

// The one loop of steps. It ends early after a step in which the protocol's store became full
// while "Write log" is on (the lines it holds are then all complete), and at the model's last
// step.
Outcome Session::Step(std::uint32_t steps, StepStop* stop) {
  Outcome o;
  if (steps == 0) {
    o.status = Status::kUnchanged;
    return o;
  }
  const unsigned cutChanges = history_.AtLatest() ? 0u : unsigned{kHistory};
  Cut();
  if (cutChanges) Notify(cutChanges);
  modified_ = true;
  const bool watch = breakpoints_.AnyEnabled() || (stop && stop->until);
  const bool text = breakpoints_.NeedText() ||
                    (stop && stop->until && stop->until->kind == Condition::Kind::kText);
  const bool lines =
      breakpoints_.NeedLines() || (stop && stop->until &&
                                   (stop->until->kind == Condition::Kind::kPredicate ||
                                    stop->until->kind == Condition::Kind::kAction));
  trace_.KeepLines(lines);
  for (std::uint32_t i = 0; i < steps; ++i) {
    // The model counts its time in 32 bits; a run ends at the last step rather than wrap.
    if (sim_.record().modelTime == kLastStep) break;
    const bool wasFull = sim_.protocol().Full();
    const std::size_t before = sim_.protocol().Size();
    history_.BeforeStep();
    sim_.OnStep();
    ++o.steps;
    if (indexing_) index_.Record(sim_.record().modelTime, trace_, sim_);
    bool stopHere = false;
    if (watch) {
      std::string_view written;
      const bool seen = sim_.record().writeLog && !sim_.protocol().Full();
      if (text && seen) {
        // The step's lines, after the end marker of the step before it.
        written = sim_.protocol().Bytes().substr(before);
        const std::size_t first = written.find("\r\n");
        written.remove_prefix(first == std::string_view::npos ? written.size() : first + 2);
      }
      const StepView view{trace_, sim_, written, seen};
      const auto hit = breakpoints_.AfterStep(view, sim_.record().modelTime);
      if (stop && stop->atBreakpoints && hit) {
        stop->breakpoint = hit;
        stopHere = true;
      }
      if (stop && stop->until && Holds(*stop->until, view)) {
        stop->held = true;
        stopHere = true;
      }
    }
    Notify(kStepped);
    if (!wasFull && sim_.protocol().Full() && sim_.record().writeLog) break;
    if (stopHere) break;
  }
  return o;
}

Session::HitStop Session::RunToHit(std::uint32_t steps) {
  StepStop stop;
  stop.atBreakpoints = true;
  HitStop h;
  const bool wasFull = sim_.protocol().Full();
  h.steps = Step(steps, &stop).steps;
  // As Do records it for a step: a replay with more room stops at the same byte.
  if (!wasFull && sim_.protocol().Full() && h.steps > 0)
    history_.Record(Command::Full(sim_.protocol().Size()));
  h.breakpoint = stop.breakpoint;
  return h;
}

Outcome Session::RunUntil(const Command& c) {
  std::string error;
  const auto until = ParseCondition(c.condition, &error);
  if (!until) return With(Status::kFailed, error);
  StepStop stop;
  stop.until = &*until;
  Outcome o = Step(c.steps, &stop);
  std::string said = stop.held ? "until: held at step " + std::to_string(sim_.record().modelTime)
                               : "until: not held in " + std::to_string(o.steps) + " steps";
  if (until->kind == Condition::Kind::kText && !sim_.record().writeLog)
    said += " (Write log is off: a text condition cannot see the protocol)";
  o.text = std::move(said);
  return o;
}

Outcome Session::BackUntil(const Command& c) {
  std::string error;
  const auto until = ParseCondition(c.condition, &error);
  if (!until) return With(Status::kFailed, error);
  const std::uint32_t before = Current();
  const auto k = PreviousHit(*until, before);
  if (!k)
    return With(Status::kDone, "until: not held before step " + std::to_string(before) +
                                   (unreadText_.empty() ? "" : " (" + unreadText_ + ")"));
  Goto(*k);
  return With(Status::kDone, "until: held at step " + std::to_string(*k));
}

std::optional<std::uint32_t> Session::PreviousHit(const Condition& c, std::uint32_t before) {
  unreadText_.clear();
  if (c.Indexed()) return index_.Previous(c, before);
  if (c.kind == Condition::Kind::kText) return TextBefore(c, before);
  const std::uint32_t shown = Current();
  const auto k = ReplayBefore(c, before, First());
  if (Current() != shown) Goto(shown);
  return k;
}

std::optional<std::size_t> Session::BackToHit() {
  unreadText_.clear();
  const std::uint32_t before = Current();
  std::optional<std::uint32_t> best;
  std::optional<std::size_t> which;
  auto take = [&](std::optional<std::uint32_t> k, std::size_t i) {
    if (k && (!best || *k > *best)) {
      best = k;
      which = i;
    }
  };
  const auto& list = breakpoints_.list();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Condition& c = list[i].condition;
    if (!list[i].enabled) continue;
    if (c.Indexed()) take(index_.Previous(c, before), i);
    if (c.kind == Condition::Kind::kText) take(TextBefore(c, before), i);
  }
  // The rest replay back only as far as the latest hit found so far.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Condition& c = list[i].condition;
    if (!list[i].enabled || c.Indexed() || c.kind == Condition::Kind::kText) continue;
    take(ReplayBefore(c, before, best.value_or(First())), i);
  }
  if (best)
    Goto(*best);
  else if (Current() != before)
    Goto(before);
  return which;
}

namespace {

// The latest step after `first` and before `before` whose block in text[from, end) holds a
// line that matches. The text is cut into slices of whole lines from its end; a few slices at
// a time are searched side by side on threads of their own, the latest first, until one holds
// a hit.
std::optional<std::uint32_t> LatestInText(const Condition& c, std::string_view text,
                                          std::size_t from, std::uint32_t before,
                                          std::uint32_t first) {
  constexpr std::size_t kSlice = 1u << 20;
  const bool plain = !c.english && !c.regex;
  auto search = [&c, text, plain, before, first](std::size_t begin,
                                                 std::size_t end) -> std::optional<std::uint32_t> {
    Condition own = c;
    if (c.regex) own.regex = CompileRegex(c.pattern, nullptr);
    const std::string_view slice = text.substr(begin, end - begin);
    std::optional<std::uint32_t> found;
    std::size_t pos = 0;
    while (pos < slice.size()) {
      std::size_t lineStart = pos;
      if (plain) {
        const std::size_t at = slice.find(c.pattern, pos);
        if (at == std::string_view::npos) break;
        const std::size_t nl = slice.rfind("\r\n", at);
        lineStart = nl == std::string_view::npos ? 0 : nl + 2;
      }
      std::size_t lineEnd = slice.find("\r\n", lineStart);
      if (lineEnd == std::string_view::npos) lineEnd = slice.size();
      const std::string_view line = slice.substr(lineStart, lineEnd - lineStart);
      if ((plain || LineMatches(own, line)) && !StepOfEndMarker(line)) {
        const auto step = StepOfOffset(text, begin + lineStart);
        if (step && *step<before&& * step> first) found = step;
      }
      pos = lineEnd + 2;
    }
    return found;
  };
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::size_t end = text.size();
  while (end > from) {
    std::vector<std::future<std::optional<std::uint32_t>>> group;
    for (std::size_t t = 0; t < threads && end > from; ++t) {
      std::size_t begin = from;
      if (end - from > kSlice) {
        const std::size_t nl = text.rfind("\r\n", end - kSlice);
        begin = nl == std::string_view::npos || nl + 2 <= from ? from : nl + 2;
      }
      try {
        group.push_back(std::async(std::launch::async, search, begin, end));
      } catch (const std::system_error&) {  // no thread to be had: this slice on this one
        std::promise<std::optional<std::uint32_t>> done;
        done.set_value(search(begin, end));
        group.push_back(done.get_future());
      }
      end = begin;
    }
    std::optional<std::uint32_t> found;
    for (auto& f : group) {
      const std::optional<std::uint32_t> hit = f.get();  // waits for every thread of the group
      if (!found && hit) found = hit;
    }
    if (found) return found;
  }
  return std::nullopt;
}

}  // namespace

// The text shown first, then the texts a Clear put aside, the latest first: the earlier steps
// are in the earlier texts.
std::optional<std::uint32_t> Session::TextBefore(const Condition& c, std::uint32_t before) {
  const std::size_t shown = history_.TextShown();
  auto startOf = [this](std::size_t t) { return t == 0 ? history_.FirstTextOffset() : 0; };
  const std::string_view text = sim_.protocol().Bytes();
  if (auto k = LatestInText(c, text, std::min(startOf(shown), text.size()), before, First()))
    return k;
  for (std::size_t t = shown; t-- > 0;) {
    const auto kept = history_.KeptTextBytes(t);
    if (!kept) {
      unreadText_ = "the protocol cleared " + std::to_string(shown - t) +
                    (shown - t == 1 ? " time" : " times") +
                    " before could not be read, so earlier steps were not searched";
      return std::nullopt;
    }
    if (auto k = LatestInText(c, *kept, std::min(startOf(t), kept->size()), before, First()))
      return k;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> Session::ReplayBefore(const Condition& c, std::uint32_t before,
                                                   std::uint32_t after) {
  const std::uint32_t gap = std::max(history_.CheckpointGap(), 1u);
  after = std::max(after, First());
  trace_.KeepLines(true);
  std::optional<std::uint32_t> found;
  std::uint32_t hi = before - 1;
  while (!found && hi > after) {
    const std::uint32_t lo = std::max(after + 1, hi > gap ? hi - gap + 1 : 1u);
    Goto(hi, hi - lo + 1, [&] {
      const StepView view{trace_, sim_, {}, false};
      if (Holds(c, view)) found = sim_.record().modelTime;
    });
    hi = lo - 1;
  }
  trace_.KeepLines(breakpoints_.NeedLines());
  return found;
}

// "Add human". At a past moment a dialog cancelled, or a passenger the model would refuse,
// changes nothing there (the refusal is still shown); at the latest moment the offered number
// is used up either way, as the dialog always did.
Outcome Session::AddHuman(const Command& c) {
  Outcome o;
  const bool cancel = c.kind == Kind::kHumanCancel;
  Human offered = OfferedHuman();
  if (!cancel) {
    const HumanValues& v = c.human;
    if (!v.offeredName) offered.name = v.name;
    offered.currentFloor = v.from;
    offered.targetFloor = v.to;
    offered.waitFor = v.patience;
    if (v.at) offered.enterModelAt = *v.at;
  }
  if (!history_.AtLatest()) {
    if (cancel) return With(Status::kUnchanged);
    const AddOutcome admitted = sim_.Admits(offered);
    if (const auto message = MessageOf(admitted)) {
      sim_.display().ShowMessage(message->icon, message->text);
      o.status = Status::kRefused;
      o.added = admitted;
      return o;
    }
  }
  const unsigned changes = history_.AtLatest() ? 0u : unsigned{kHistory};
  Cut();
  if (cancel) {
    history_.Record(c);
    o.added = sim_.OnAddHuman([](Human&) { return false; });
  } else {
    history_.Record(Command::Human(ValuesOf(offered)));
    o.added = sim_.OnAddHuman([&offered](Human& h) {
      h.name = offered.name;
      h.currentFloor = offered.currentFloor;
      h.targetFloor = offered.targetFloor;
      h.waitFor = offered.waitFor;
      h.enterModelAt = offered.enterModelAt;
      return true;
    });
    if (MessageOf(o.added)) o.status = Status::kRefused;
  }
  modified_ = true;
  Notify(changes | kModel);
  return o;
}

void Session::Apply(const Command& c) {
  switch (c.kind) {
    case Kind::kCall:
      sim_.OnFloorCall(c.up, c.floor);
      break;
    case Kind::kCabin:
      sim_.OnCabinCall(c.floor);
      break;
    case Kind::kHuman:
      sim_.OnAddHuman([&c](Human& h) {
        h.name = c.human.name;
        h.currentFloor = c.human.from;
        h.targetFloor = c.human.to;
        h.waitFor = c.human.patience;
        if (c.human.at) h.enterModelAt = *c.human.at;
        return true;
      });
      break;
    case Kind::kHumanCancel:
      sim_.OnAddHuman([](Human&) { return false; });
      break;
    case Kind::kWriteLog:
      sim_.OnWriteLog(c.on);
      break;
    case Kind::kLive:
      sim_.OnLive(c.on);
      break;
    case Kind::kTimeout:
      sim_.OnTimeoutsWindow([&c](Timeouts& t) {
        t.At(c.timeout) = c.value;
        return true;
      });
      break;
    case Kind::kRand:
      random_.Queue(c.values);
      break;
    case Kind::kSeed:
      random_.Seed(c.seed);
      break;
    case Kind::kFull:
      sim_.FillProtocolAt(static_cast<std::size_t>(c.bytes));
      break;
    // Steps and clears are replayed by the history itself; resets end a history; the rest do
    // not change the model.
    default:
      break;
  }
}

bool Session::Goto(std::uint32_t k, std::uint32_t lead, const std::function<void()>& afterStep) {
  if (k < history_.First() || k > history_.Latest()) return false;
  Quietly([&] { history_.Goto(k, lead, afterStep); });
  breakpoints_.CountAt(Current());
  Notify(kMoved);
  return true;
}

bool Session::BeginGoto(std::uint32_t k, std::uint32_t lead, std::function<void()> afterStep) {
  if (k < history_.First() || k > history_.Latest()) return false;
  Quietly([&] { history_.BeginGoto(k, lead, std::move(afterStep)); });
  return true;
}

bool Session::AdvanceGoto(std::uint64_t budget) {
  if (!history_.Moving()) return true;
  bool over = false;
  Quietly([&] { over = history_.AdvanceGoto(budget); });
  if (over) {
    breakpoints_.CountAt(Current());
    Notify(kMoved);
  }
  return over;
}

void Session::StopGoto() {
  if (!history_.Moving()) return;
  history_.StopGoto();
  breakpoints_.CountAt(Current());
  Notify(kMoved);
}

Outcome Session::Save(const std::string& path) {
  // The bytes go from the protocol's file to the saved one in the kernel.
  if (auto failure =
          SaveFileAtomically(path, [this](int fd) { return sim_.protocol().WriteTo(fd); }))
    return With(Status::kFailed, *failure);
  return {};
}

// A search from the moment shown, which changes nothing; its traces begin with the session's
// commands up to here.
Outcome Session::Verify(const Command& c) {
  VerifyOptions options;
  if (auto error = ReadVerifyOptions(c.options, options))
    return With(Status::kFailed, "verify: " + *error);
  Verifier verifier(options);
  if (auto error = verifier.Check(sim_)) return With(Status::kFailed, "verify: " + *error);
  VerifyResult result = verifier.Run(sim_, ScenarioText());
  if (options.traces)
    if (auto error = WriteTraces(result, *options.traces))
      return With(Status::kFailed, "verify: " + *error);
  Outcome o = With(Status::kDone, VerifyJson(result));
  o.violated = result.Failed();
  return o;
}

std::string Session::ScenarioText(std::size_t* altered) const {
  std::string out;
  if (seedLine_) WriteCommand(Command::Seed(*seedLine_), out);
  out += history_.ScenarioLines(altered);
  return out;
}

}  // namespace vantrel::session
