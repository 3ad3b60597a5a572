#include "session/Session.h"

#include <utility>

#include "model/SaveFile.h"
#include "model/Snapshot.h"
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
}

Session::~Session() { sim_.SetDisplay(nullptr); }

bool Session::UseProtocolStore(const StoreSettings& settings, std::string* error) {
  return sim_.UseProtocolStore(settings, error);
}

void Session::SetDisplay(Display* display) { sim_.SetDisplay(display); }

void Session::Start() {
  sim_.Start();
  history_.Begin();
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
  const bool wasLatest = history_.AtLatest();
  // The moment shown becomes the latest: a change made in the past drops what followed it.
  auto cut = [&] {
    history_.Cut();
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

// The one loop of steps. It ends early after a step in which the protocol's store became full
// while "Write log" is on (the lines it holds are then all complete), and at the model's last
// step.
Outcome Session::Step(std::uint32_t steps) {
  Outcome o;
  if (steps == 0) {
    o.status = Status::kUnchanged;
    return o;
  }
  const unsigned cutChanges = history_.AtLatest() ? 0u : unsigned{kHistory};
  history_.Cut();
  if (cutChanges) Notify(cutChanges);
  modified_ = true;
  for (std::uint32_t i = 0; i < steps; ++i) {
    // The model counts its time in 32 bits; a run ends at the last step rather than wrap.
    if (sim_.record().modelTime == kLastStep) break;
    const bool wasFull = sim_.protocol().Full();
    history_.BeforeStep();
    sim_.OnStep();
    ++o.steps;
    Notify(kStepped);
    if (!wasFull && sim_.protocol().Full() && sim_.record().writeLog) break;
  }
  return o;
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
  history_.Cut();
  if (cancel) {
    history_.Record(c);
    o.added = sim_.OnAddHuman([](Human&) { return false; });
  } else {
    HumanValues made;
    made.name = offered.name;
    made.from = offered.currentFloor;
    made.to = offered.targetFloor;
    made.patience = offered.waitFor;
    made.at = offered.enterModelAt;
    history_.Record(Command::Human(std::move(made)));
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
  Notify(kMoved);
  return true;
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
