/*
 * Searches breadth first through the states the lift model can come to, starting from a given
 * model and trying every allowed event before each step. Each stored state is a packed key with a
 * number; a thread unpacks it, restores the model, makes an event, steps, checks the properties
 * and packs the result for the shared set. Keys new to the set go to buffers of the thread that
 * added them, and between rounds these are merged into the next level. Parent and event of each
 * state are kept by its number, so the way to a find can be walked back, replayed and shortened.
 * Options must be read or checked before a run, since the search parses the conditions again
 * without handling a failure. The rest turns the result into scenario traces, JSON and files.
 */
#include "session/Verify.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "automata/ArcTables.h"
#include "model/SaveFile.h"
#include "model/Snapshot.h"
#include "platform/FileStore.h"
#include "session/Command.h"
#include "session/Condition.h"
#include "session/Scenario.h"
#include "session/ScenarioJson.h"
#include "session/StateKey.h"
#include "session/StateSet.h"

namespace vantrel::session {

// ---- Options ----

namespace {

// One row serves the reader and the help: ReadVerifyOptions matches name and quotes argument when
// a value is missing, VerifyHelp prints all three. A row alone makes an option known but gives it
// no effect; it needs its branch in ReadVerifyOptions too.
struct OptionRow {
  std::string_view name;
  std::string_view argument;
  std::string_view help;
};

// A help text's lines are split at '\n'.
constexpr OptionRow kOptionRows[] = {
    {"world", "buttons|humans", "what may happen before each step (see below);\ndefault buttons"},
    {"humans", "K", "humans world: at most K passengers at once,\n1..8; default 1"},
    {"patience", "LIST",
     "humans world: the patience values they come\nwith, as 5,20 (the default)"},
    {"timeouts", "V|default",
     "every timeout set to V (3..10000) or to its\ndefault; only before the first step"},
    {"always", "COND", "an invariant of your own; may be given again"},
    {"reach", "COND",
     "a question: can COND come true? may be given\nagain; it never fails the run"},
    {"serve", "N", "every call, floor or cabin, is answered\n(cleared) within N steps"},
    {"max-states", "N", "stop after the level at which N states are\nstored"},
    {"depth", "N", "search at most N steps deep"},
    {"threads", "N", "threads to search on; default one a core"},
    {"traces", "DIR", "the traces' folder; default the current one"},
};

// The order is fixed by BrokenInvariant: a name's index here is the number that function returns,
// the bit tested in VerifyOptions::builtins and the index of the invariant's Find. A name moved or
// put in between must move in all of them.
constexpr std::string_view kBuiltinNames[] = {"doors-at-cabin", "one-door-open", "cabin-in-shaft",
                                              "passengers-agree"};
constexpr std::size_t kBuiltins = std::size(kBuiltinNames);
constexpr std::string_view kPassengerName = "P";

}  // namespace

std::span<const std::string_view> BuiltinInvariants() { return kBuiltinNames; }

namespace {

// Digits alone are accepted, so a sign, a space or an empty text gives nothing. A number too long
// for 64 bits is refused through the error from_chars returns, before the range is looked at.
std::optional<std::uint64_t> Whole(std::string_view text, std::uint64_t lo, std::uint64_t hi) {
  std::uint64_t v = 0;
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string Range(std::uint64_t lo, std::uint64_t hi) {
  return std::to_string(lo) + ".." + std::to_string(hi);
}

}  // namespace

std::vector<std::uint32_t> VerifyOptions::Patience() const {
  if (!patience.empty()) return patience;
  return {std::begin(kDefaultPatience), std::end(kDefaultPatience)};
}

// Returns the text of the first error, or nothing on success. Options read before an error have
// already been written to `o`, so after a failure the caller should not use it. With `used` the
// words may go on after the options, and *used becomes the index of the first word not read; it is
// set on success only.
std::optional<std::string> ReadVerifyOptions(std::span<const std::string> words, VerifyOptions& o,
                                             std::size_t* used) {
  std::vector<std::string_view> given;
  std::size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string_view w = words[i];
    // The "--" itself is consumed, so *used points past it. Without `used` there is nothing that
    // may follow, and the same word falls to the error below.
    if (used && w == "--") {
      ++i;
      break;
    }
    if (w.substr(0, 2) != "--" || w.size() == 2) {
      if (used) break;
      return "expected an option --NAME=VALUE, not \"" + Shown(w) + "\"";
    }
    const std::size_t eq = w.find('=');
    const std::string_view name = w.substr(2, eq == std::string_view::npos ? w.npos : eq - 2);
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptionRows)
      if (r.name == name) row = &r;
    if (!row) return "unknown option \"--" + Shown(name) + "\"";
    std::string_view value;
    if (eq != std::string_view::npos) {
      value = w.substr(eq + 1);
    } else if (i + 1 < words.size()) {
      // The next word is the value whatever it looks like, even when it starts with "--".
      value = words[++i];
    } else {
      return "--" + std::string(name) + " needs a value (--" + std::string(name) + "=" +
             std::string(row->argument) + ")";
    }
    const std::string opt = "--" + std::string(name);
    const bool repeatable = name == "always" || name == "reach";
    // A second value would silently replace the first, so it is refused; always and reach collect
    // their values in lists instead.
    if (!repeatable && std::find(given.begin(), given.end(), name) != given.end())
      return opt + " is given twice";
    given.push_back(row->name);
    auto number = [&](std::uint64_t lo, std::uint64_t hi) -> std::optional<std::uint64_t> {
      return Whole(value, lo, hi);
    };
    auto bad = [&](std::string_view want) {
      return opt + " takes " + std::string(want) + ", not \"" + Shown(value) + "\"";
    };
    if (name == "world") {
      if (value == "buttons")
        o.world = World::kButtons;
      else if (value == "humans")
        o.world = World::kHumans;
      else
        return bad("buttons or humans");
    } else if (name == "humans") {
      const auto v = number(1, kMaxHumans);
      if (!v) return bad(Range(1, kMaxHumans));
      o.humans = static_cast<std::uint32_t>(*v);
    } else if (name == "patience") {
      // The list given replaces what was there. Each round takes the text up to the next comma:
      // for "5,20" first "5" with the comma at 1, then from 2 on "20" with no comma left, which
      // ends the loop. "5,,20" and "5," leave an empty part, which Whole refuses.
      o.patience.clear();
      std::size_t at = 0;
      while (true) {
        const std::size_t comma = value.find(',', at);
        const std::string_view part =
            value.substr(at, comma == value.npos ? value.npos : comma - at);
        const auto v = Whole(part, 1, 4294967295u);
        if (!v) return bad("a list of steps 1..4294967295 joined by commas");
        // A repeated value would only double the passenger events without adding a new state. It
        // is dropped before the count is checked, so "5,5,20" counts as two values.
        if (std::find(o.patience.begin(), o.patience.end(), *v) == o.patience.end())
          o.patience.push_back(static_cast<std::uint32_t>(*v));
        if (comma == value.npos) break;
        at = comma + 1;
      }
      if (o.patience.size() > kMaxPatienceValues)
        return opt + " takes at most " + std::to_string(kMaxPatienceValues) + " values";
    } else if (name == "timeouts") {
      if (value == "default") {
        o.timeouts = VerifyOptions::Timeouts::kDefault;
      } else {
        const auto v = number(Timeouts::kMin, Timeouts::kMax);
        if (!v) return bad(Range(Timeouts::kMin, Timeouts::kMax) + " or default");
        o.timeouts = VerifyOptions::Timeouts::kAll;
        o.timeoutValue = static_cast<std::int32_t>(*v);
      }
    } else if (name == "always" || name == "reach") {
      std::string why;
      // The parse is only a check here, done so that the message can name the option. The text is
      // what is stored; the search parses it again, and the results show it as given.
      if (!StateCondition::Parse(value, &why)) return opt + "=\"" + Shown(value) + "\": " + why;
      (name == "always" ? o.always : o.reach).emplace_back(value);
    } else if (name == "serve") {
      const auto v = number(1, 1000000);
      if (!v) return bad(Range(1, 1000000));
      o.serve = static_cast<std::uint32_t>(*v);
    } else if (name == "max-states") {
      const auto v = number(1, 4000000000u);
      if (!v) return bad(Range(1, 4000000000u));
      o.maxStates = *v;
    } else if (name == "depth") {
      const auto v = number(0, 4294967295u);
      if (!v) return bad(Range(0, 4294967295u));
      o.depth = static_cast<std::uint32_t>(*v);
    } else if (name == "threads") {
      const auto v = number(1, 1024);
      if (!v) return bad(Range(1, 1024));
      o.threads = static_cast<unsigned>(*v);
    } else if (name == "traces") {
      if (value.empty()) return opt + " needs a folder";
      o.traces = std::string(value);
    }
  }
  // Checked after the loop, so that --humans may stand before --world=humans.
  const bool humanOptions = std::find(given.begin(), given.end(), "humans") != given.end() ||
                            std::find(given.begin(), given.end(), "patience") != given.end();
  if (humanOptions && o.world != World::kHumans)
    return std::string("--humans and --patience belong to --world=humans");
  if (used) *used = i;
  return std::nullopt;
}

std::string VerifyHelp() {
  std::string out;
  for (const OptionRow& r : kOptionRows) {
    const std::string left = "--" + std::string(r.name) + "=" + std::string(r.argument);
    std::string_view help = r.help;
    // `first` lets a row with an empty help text still print its option. The later lines of a help
    // text get an empty left column, which the width of 24 pads so that they line up under the
    // first.
    for (bool first = true; !help.empty() || first; first = false) {
      const std::size_t nl = help.find('\n');
      const std::string_view line = help.substr(0, nl);
      char buf[160];
      std::snprintf(buf, sizeof buf, "  %-24s %s\n", first ? left.c_str() : "",
                    std::string(line).c_str());
      out += buf;
      help = nl == std::string_view::npos ? std::string_view() : help.substr(nl + 1);
    }
  }
  out +=
      "\nWhat may happen before each step:\n"
      "  buttons  nothing, or one press of a floor call button (up 0..3, down 1..4)\n"
      "           or a cabin-call box (0..4) that is not lit\n"
      "  humans   that, or one passenger appears on any floor with any other target\n"
      "           and a patience from the list, while fewer than K are in the model\n"
      "\nConditions: A0, A1, A2 (=STATE, its number or name, - for a blank), floor,\n"
      "doorsF and doors (=closed|open|ajar), indicator (=neutral|up|down), calls,\n"
      "elsewhere, upF, downF, cabinF, waiting, riding (= != < > <= >= a number, or\n"
      "alone: not 0), joined by !, & and | with parentheses. Built-in invariants,\n"
      "always checked: doors-at-cabin, one-door-open, cabin-in-shaft, passengers-agree.\n";
  return out;
}

// ---- The world's events ----

namespace {

// An event is referred to by its index in the list WorldEvents makes, and that index is kept in
// one byte for each state.
struct Event {
  enum Kind : std::uint8_t { kNothing, kCall, kCabin, kHuman } kind = kNothing;
  bool up = false;
  std::uint8_t floor = 0;
  std::uint8_t target = 0;
  std::uint32_t patience = 0;
};

// The nothing event must stay at index 0: the start is stored with event 0, and WayTo leaves a
// press out by writing 0 in its place. The index must fit a byte, so the list may not pass 256
// entries. With floors 0..4 the buttons world has 1 + 4 + 4 + 5 = 14 events; two patience values
// add 2 * 5 * 4 = 40, which makes 54.
std::vector<Event> WorldEvents(const VerifyOptions& o) {
  std::vector<Event> events;
  events.push_back({});
  for (int f = kBottomFloor; f < kTopFloor; ++f)
    events.push_back({Event::kCall, true, static_cast<std::uint8_t>(f)});
  for (int f = kBottomFloor + 1; f <= kTopFloor; ++f)
    events.push_back({Event::kCall, false, static_cast<std::uint8_t>(f)});
  for (int f = kBottomFloor; f <= kTopFloor; ++f)
    events.push_back({Event::kCabin, false, static_cast<std::uint8_t>(f)});
  if (o.world == World::kHumans)
    for (std::uint32_t p : o.Patience())
      for (int from = kBottomFloor; from <= kTopFloor; ++from)
        for (int to = kBottomFloor; to <= kTopFloor; ++to)
          if (from != to)
            events.push_back({Event::kHuman, false, static_cast<std::uint8_t>(from),
                              static_cast<std::uint8_t>(to), p});
  return events;
}

// The command a user gives for an event.
Command CommandOf(const Event& e) {
  // Must say the same as Make does, with the same name, floors and patience, or a trace would not
  // replay the way the search took. The nothing event gives a bare step, which the code that
  // builds the trace drops because it adds a step after each event itself.
  switch (e.kind) {
    case Event::kCall:
      return Command::Call(e.up, e.floor);
    case Event::kCabin:
      return Command::Cabin(e.floor);
    case Event::kHuman: {
      HumanValues h;
      h.name = std::string(kPassengerName);
      h.from = e.floor;
      h.to = e.target;
      h.patience = e.patience;
      return Command::Human(std::move(h));
    }
    case Event::kNothing:
      break;
  }
  return Command::Step(1);
}

// Makes the event on the model as the session makes its command.
void Make(Simulator& sim, const Event& e) {
  switch (e.kind) {
    case Event::kNothing:
      break;
    case Event::kCall:
      sim.OnFloorCall(e.up, e.floor);
      break;
    case Event::kCabin:
      sim.OnCabinCall(e.floor);
      break;
    case Event::kHuman:
      sim.OnAddHuman([&e](Human& h) {
        h.name = std::string(kPassengerName);
        h.currentFloor = e.floor;
        h.targetFloor = e.target;
        h.waitFor = e.patience;
        return true;
      });
      break;
  }
}

// The first built-in invariant of `checked` (a bit for each, as VerifyOptions::builtins) the
// model breaks (its index in kBuiltinNames), or -1.
int BrokenInvariant(const Simulator& sim, std::uint32_t checked) {
  // The checks run in the order of the indexes and the first one broken is returned, so one moment
  // is charged to one built-in invariant.
  const ShaftState& sh = sim.shaft();
  const bool standing = sim.A0().A1().state() == state::kA1Standing;
  int open = 0;
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    // Any opening other than exactly zero counts as an open door, one that is still moving
    // included.
    if (sh.doorOpening[f] == 0.0) continue;
    ++open;
    if ((checked & 1u) &&
        (!standing || sh.floorCounter != f || sh.cabinPosition != CabinPositionOf(f)))
      return 0;
  }
  if ((checked & 2u) && open > 1) return 1;
  // The position is tested as "not inside the range" rather than "outside it", so that a NaN, for
  // which each comparison is false, counts as broken.
  if ((checked & 4u) &&
      (sh.floorCounter < kBottomFloor || sh.floorCounter > kTopFloor ||
       !(sh.cabinPosition >= 0.0 && sh.cabinPosition <= static_cast<double>(kTopFloor))))
    return 2;
  if (!(checked & 8u)) return -1;
  // Every passenger in one list, each floor queue holding its floor's, the counters the
  // lists' sizes.
  std::size_t onFloors = 0;
  // This runs after each step tried, so up to 32 passengers are gathered without an allocation.
  // The 33rd copies the 32 into the vector, and from then on the vector is the list.
  std::array<const Human*, 32> few;
  std::vector<const Human*> many;
  std::size_t count = 0;
  auto see = [&](const Human* h) {
    if (count == few.size()) many.assign(few.begin(), few.end());
    if (count >= few.size())
      many.push_back(h);
    else
      few[count] = h;
    ++count;
  };
  for (int f = kBottomFloor; f <= kTopFloor; ++f) {
    for (const auto& h : sim.floorQueue(f)) {
      if (h->currentFloor != f) return 3;
      see(h.get());
    }
    onFloors += sim.floorQueue(f).Count();
  }
  for (const HumanList* list : {&sim.pendingList(), &sim.cabinList()})
    for (const auto& h : *list) see(h.get());
  const Human** seen = count > few.size() ? many.data() : few.data();
  // Sorting brings equal pointers side by side, so one look at neighbours finds a passenger that
  // stands in two lists or twice in one.
  std::sort(seen, seen + count);
  if (std::adjacent_find(seen, seen + count) != seen + count) return 3;
  const RunRecord& r = sim.record();
  if (r.menOnFloors != onFloors || r.menWaiting != sim.pendingList().Count() ||
      r.menInLift != sim.cabinList().Count())
    return 3;
  return -1;
}

// The calls waiting, one bit for each counter of the call store.
std::uint32_t CallBits(const CallStore& calls) {
  // A counter of any value but zero gives one bit, so two of these can be compared to see which
  // calls a step made or answered. Counter i is bit i, the same numbering that UpCall, DownCall,
  // CabinCall and Watch::call use here.
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < calls.size(); ++i)
    bits |= static_cast<std::uint32_t>(calls[i] != 0) << i;
  return bits;
}

// ---- Threads ----

// A fixed set of threads that each run the same job, the caller being thread 0. A search runs
// hundreds of short rounds, one a level, so a thread waiting for the next round or for the
// others to finish spins a little while (under a millisecond) before it sleeps: waking a
// sleeping thread costs more than many a small level does.
class Pool {
 public:
  // Starts threads 1 and up, so a pool of one starts none and Run does the whole job on the
  // caller.
  explicit Pool(unsigned threads) {
    for (unsigned t = 1; t < threads; ++t) threads_.emplace_back([this, t] { Loop(t); });
  }
  ~Pool() {
    {
      // The lock keeps the new generation from falling between a thread's test and its sleep,
      // where the notice would be lost. quit_ is set before the generation moves, because a thread
      // looks at it once it has seen the move.
      std::lock_guard lock(mutex_);
      quit_ = true;
      generation_.fetch_add(1);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Runs job(t) on every thread and returns when all are done.
  void Run(const std::function<void(unsigned)>& job) {
    // The job is kept by address, so it has to live until Run returns, which it does as the
    // caller's argument. Run must not be called from two threads at once, nor from inside a job:
    // there is one job_ and one running_.
    job_ = &job;
    // Must come before the new generation: a thread that started at once and finished quickly
    // would otherwise count down from the old figure.
    running_.store(threads_.size());
    generation_.fetch_add(1);  // publishes job_ to the threads that see the new generation
    if (sleeping_.load() > 0) {
      // A thread raises sleeping_ while holding the mutex and lets go of it only in the wait.
      // Taking the mutex here therefore means that the thread is either truly waiting, and gets
      // the notice, or will test the generation again and see it moved.
      std::lock_guard lock(mutex_);
      wake_.notify_all();
    }
    job(0);
    if (!Spin([this] { return running_.load(std::memory_order_acquire) == 0; })) {
      std::unique_lock lock(mutex_);
      // Raised before the wait tests running_. Either this test sees the last thread's count, or
      // that thread sees waiting_ and gives the notice.
      waiting_.store(true);
      done_.wait(lock, [this] { return running_.load() == 0; });
      waiting_.store(false);
    }
    job_ = nullptr;
  }

 private:
  // Whether `ready` came true within a short spin.
  template <class Ready>
  static bool Spin(const Ready& ready) {
    for (int i = 0; i < kSpins; ++i) {
      if (ready()) return true;
      SpinPause();
    }
    return ready();
  }
  // Tells an x86 processor that this is a waiting loop; on other machines the body is empty and
  // the spin is simply a tighter one.
  static void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  void Loop(unsigned t) {
    // Zero matches the first value of generation_, so a thread that starts up only after the first
    // Run has begun still sees a round it has not done.
    std::uint64_t seen = 0;
    for (;;) {
      // Sequentially consistent, as the caller's pair (the new round, then whether any
      // sleeps) is: one of the two sides always sees the other.
      auto moved = [&] { return generation_.load() != seen; };
      if (!Spin(moved)) {
        std::unique_lock lock(mutex_);
        sleeping_.fetch_add(1);
        wake_.wait(lock, moved);
        sleeping_.fetch_sub(1);
      }
      // No round can be skipped by reading the number afresh: Run does not return before each
      // thread has counted itself out, so the generation cannot move on twice while one is still
      // at work.
      seen = generation_.load(std::memory_order_acquire);
      if (quit_) return;
      (*job_)(t);
      // The last one out wakes the caller if it went to sleep; the order of these two
      // sequentially consistent operations against the caller's pair means one of the two
      // sides always sees the other.
      if (running_.fetch_sub(1) == 1 && waiting_.load()) {
        // Without the lock the notice could fall between the caller's test of running_ and its
        // sleep, and the caller would sleep on.
        std::lock_guard lock(mutex_);
        done_.notify_one();
      }
    }
  }
  static constexpr int kSpins = 20000;  // under a millisecond
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(unsigned)>* job_ = nullptr;
  // The threads of the pool still in the round; the caller is not counted, as it waits for the
  // others after its own share.
  std::atomic<std::size_t> running_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<unsigned> sleeping_{0};
  std::atomic<bool> waiting_{false};
  // Not atomic: it is written before generation_ moves and read after the move is seen, which
  // orders the two.
  bool quit_ = false;
};

// An array that grows at its end in pages, so growing it copies nothing.
template <class T>
class Paged {
 public:
  // Counted in values, not bytes: a page of parents is 4 MiB, one of events 1 MiB. Pages stay
  // where they are once made, so growth needs no second copy in memory.
  static constexpr std::size_t kPage = std::size_t{1} << 20;
  // Makes room for n more at the end, their values to be written with Put.
  void Extend(std::size_t n) {
    while (pages_.size() * kPage < size_ + n) pages_.push_back(std::unique_ptr<T[]>(new T[kPage]));
    size_ += n;
  }
  // Writes n values from index `at` on; threads may write ranges that do not overlap at once.
  void Put(std::size_t at, const T* values, std::size_t n) {
    // Cuts the range at the page borders. With at = 1048570 and n = 10 the first turn copies 6
    // values to the end of page 0 and the second 4 to the start of page 1. The range must lie
    // within what Extend made room for, since no page is added here.
    for (std::size_t i = 0; i < n;) {
      const std::size_t take = std::min(kPage - (at + i) % kPage, n - i);
      std::memcpy(&pages_[(at + i) / kPage][(at + i) % kPage], values + i, take * sizeof(T));
      i += take;
    }
  }
  T operator[](std::size_t i) const { return pages_[i / kPage][i % kPage]; }
  std::size_t size() const { return size_; }
  // Counts whole pages, the unused end of the last one included, as this figure is weighed against
  // the memory budget.
  std::size_t bytes() const { return pages_.size() * kPage * sizeof(T); }

 private:
  std::vector<std::unique_ptr<T[]>> pages_;
  std::size_t size_ = 0;
};

// As a parent it marks a state of the first level, which has none. For that reason no state may
// get this number, and the search stops before it would be given.
constexpr std::uint32_t kRoot = 0xFFFFFFFFu;
// The largest value, so that "lower than what is there" and std::min work on it without a special
// case.
constexpr std::uint32_t kUnreached = 0xFFFFFFFFu;

}  // namespace

// ---- The search ----

struct Verifier::Search {
  // Where a property was first found: the state stored before it and the event taken from
  // there, or the start itself.
  struct Find {
    // The only field read while threads are searching. The others are written by the thread that
    // won the claim, after it won, and are read once the rounds are over.
    std::atomic<bool> found{false};
    bool atStart = false;
    std::uint32_t parent = kRoot;
    std::uint8_t event = 0;
    std::uint32_t depth = 0;
    // True for one thread only. The plain read first spares the costly exchange once the property
    // has been found. Which thread wins does not matter for the length of the way: a round works
    // on one level, so all its claims have the same depth, and an earlier level has had its turn
    // before.
    bool Claim() {
      bool expected = false;
      return !found.load(std::memory_order_relaxed) &&
             found.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
    }
  };

  // One thread's model, buffers and findings.
  struct alignas(64) Worker : AutomatonObserver {
    explicit Worker(const ModelSnapshot& base) : sim(random), snap(base) {
      sim.Restore(base);
      sim.SetObserver(this);
      for (auto& a : arcSteps) a.fill(kUnreached);
      for (auto& a : stateSteps) a.fill(kUnreached);
      // Reached checks an index against the table's size, not against the arrays' 32 places.
      // Refusing a larger table here is what keeps those writes inside the arrays.
      for (int a = 0; a < 3; ++a)
        if (TableOf(a).arcs.size() > arcSteps[a].size() ||
            TableOf(a).states.size() > stateSteps[a].size())
          throw std::logic_error("an automaton's table outgrew the coverage's room");
    }
    void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
    // The observer is not told the depth, so the runs of a step are noted here and handed to
    // Reached when the step is done. There is room for eight; any further ones in the same step
    // are not recorded. runCount has to be set to 0 before each step.
    void OnRun(int automaton, std::int32_t, std::int32_t, std::int32_t to, int arc) override {
      if (runCount < runs.size()) runs[runCount++] = {automaton, to, arc};
    }
    // Written only when it lowers the figure: most of them stand still.
    void Reached(int automaton, std::int32_t state, int arc, std::uint32_t depth) {
      if (automaton < 0 || automaton > 2) return;
      if (arc >= 0 && static_cast<std::size_t>(arc) < TableOf(automaton).arcs.size() &&
          arcSteps[automaton][arc] > depth)
        arcSteps[automaton][arc] = depth;
      if (state >= 0 && static_cast<std::size_t>(state) < TableOf(automaton).states.size() &&
          stateSteps[automaton][state] > depth)
        stateSteps[automaton][state] = depth;
    }
    // The three buffers go in step: the state at place i has its key at nextKeys[i * words], and
    // its parent and event at i. merge relies on this when it copies each of them by the same
    // share.
    void Add(const StateKey& key, std::size_t words, std::uint32_t parent, std::uint8_t event) {
      nextKeys.insert(nextKeys.end(), key.words.begin(), key.words.begin() + words);
      nextParents.push_back(parent);
      nextEvents.push_back(event);
      ++added;
    }

    // Declared before sim, since members are made in the order of their declaration and sim is
    // constructed with it.
    ScriptedRandom random;
    Simulator sim;
    ModelSnapshot snap;
    struct Run {
      int automaton;
      std::int32_t to;
      int arc;
    };
    std::array<Run, 8> runs{};
    std::size_t runCount = 0;
    // The least depth each arc and state of the three tables was met at.
    std::array<std::array<std::uint32_t, 32>, 3> arcSteps, stateSteps;
    // Keys made from the state being expanded, inserted together once their slots' memory
    // has been asked for.
    struct Made {
      StateKey key;
      // Holds only for the table's present size, as the first slot depends on it. Expand therefore
      // inserts what it made before it returns, and the table grows between rounds, when no such
      // key is left over.
      std::size_t home;
      std::uint8_t event;
    };
    std::vector<Made> made;
    std::vector<std::uint64_t> nextKeys;
    std::vector<std::uint32_t> nextParents;
    std::vector<std::uint8_t> nextEvents;
    // New states since the thread took its present chunk; it is cleared at each chunk and added to
    // the shared count at its end.
    std::uint64_t added = 0;
    std::uint64_t transitions = 0;
  };

  Search(const VerifyOptions& o, const Simulator& start, std::atomic<bool>& cancelled,
         const std::atomic<bool>* external)
      : options(o),
        events(WorldEvents(o)),
        base(start.Snapshot()),
        cancel(cancelled),
        external(external) {
    // The search's model: the start with its timeouts as asked, the protocol and the random
    // arrivals off, and nothing counted before.
    if (o.timeouts == VerifyOptions::Timeouts::kAll)
      for (std::size_t i = 0; i < Timeouts::kCount; ++i) base.timeouts.At(i) = o.timeoutValue;
    else if (o.timeouts == VerifyOptions::Timeouts::kDefault)
      base.timeouts = Timeouts();
    base.record.writeLog = false;
    // An arrival at random would be a change that no event in the list stands for, so a way of
    // events could not repeat it. TraceText writes the matching command when this was on at the
    // start.
    base.record.live = false;
    for (AutomatonSnapshot* a : {&base.a0, &base.a1, &base.a2}) a->loggingEnabled = false;
    base.stats = RunStats();
    // The result is used without a test, so each condition must have passed ReadVerifyOptions or
    // Check before.
    for (const std::string& c : o.always) always.push_back(*StateCondition::Parse(c, nullptr));
    for (const std::string& c : o.reach) reach.push_back(*StateCondition::Parse(c, nullptr));
    // Comes after the conditions are parsed, because PropertyCount counts them.
    finds = std::make_unique<Find[]>(PropertyCount());
  }

  // The finds lie in this order: built-in invariants, always, reach, then serve. With two always,
  // one reach and serve asked for there are 4 + 2 + 1 + 1 = 8 of them: always at 4 and 5, reach at
  // 6, serve at 7. EndsInFind tells the kind of a property from these borders.
  std::size_t PropertyCount() const {
    return kBuiltins + always.size() + reach.size() + (options.serve ? 1 : 0);
  }
  std::size_t AlwaysAt(std::size_t i) const { return kBuiltins + i; }
  std::size_t ReachAt(std::size_t i) const { return kBuiltins + always.size() + i; }
  std::size_t ServeAt() const { return kBuiltins + always.size() + reach.size(); }

  // The first reason is the one reported; threads that fail after it only raise the flag again.
  void Stop(std::string why) {
    std::lock_guard lock(faultMutex);
    if (error.empty()) error = std::move(why);
    stop.store(true, std::memory_order_relaxed);
  }
  bool Cancelled() const {
    return cancel.load(std::memory_order_relaxed) ||
           (external && external->load(std::memory_order_relaxed));
  }
  bool Stopping() const { return stop.load(std::memory_order_relaxed) || Cancelled(); }

  // Checks the properties at a moment reached from `parent` by `event` at `depth` (the start
  // itself when atStart). Returns whether a built-in invariant is broken.
  bool CheckMoment(const Simulator& sim, bool atStart, std::uint32_t parent, std::uint8_t event,
                   std::uint32_t depth) {
    auto claim = [&](std::size_t p) {
      Find& f = finds[p];
      if (!f.Claim()) return;
      f.atStart = atStart;
      f.parent = parent;
      f.event = event;
      f.depth = depth;
    };
    const int broken = BrokenInvariant(sim, options.builtins);
    if (broken >= 0) claim(static_cast<std::size_t>(broken));
    // A condition already found is not worked out again, which saves its cost on each later step.
    // Unlike a broken built-in invariant, a failed condition of the user's does not end the search
    // beyond this state, as the return value speaks of the built-ins alone.
    for (std::size_t i = 0; i < always.size(); ++i)
      if (!finds[AlwaysAt(i)].found.load(std::memory_order_relaxed) && !always[i].Holds(sim))
        claim(AlwaysAt(i));
    for (std::size_t i = 0; i < reach.size(); ++i)
      if (!finds[ReachAt(i)].found.load(std::memory_order_relaxed) && reach[i].Holds(sim))
        claim(ReachAt(i));
    return broken >= 0;
  }

  // A wait can run out only after a step, so atStart keeps its false.
  void ServeFailed(std::uint32_t parent, std::uint8_t event, std::uint32_t depth) {
    Find& f = finds[ServeAt()];
    if (!f.Claim()) return;
    f.parent = parent;
    f.event = event;
    f.depth = depth;
  }

  // Packs the model as it stands for the set; false when the search must stop.
  bool Keep(Worker& w, const Watch& watch, std::uint8_t event) {
    Worker::Made m;
    std::string fault;
    if (!layout->Pack(w.sim, watch, *book, m.key, &fault)) {
      Stop(fault);
      return false;
    }
    m.home = set->Home(m.key);
    m.event = event;
    set->Prefetch(m.home);
    w.made.push_back(m);
    return true;
  }
  // Inserts what Keep packed, each new state kept for the next level.
  void Insert(Worker& w, std::uint32_t parent) {
    // The set answers true to one thread for each key, so a state that several threads reach in
    // the same round gets one number and one parent. All the keys in `made` come from the same
    // state, hence the single parent.
    for (const Worker::Made& m : w.made)
      if (set->Insert(m.key, m.home)) w.Add(m.key, layout->words(), parent, m.event);
    w.made.clear();
  }

  // Every event from one stored state.
  void Expand(Worker& w, const std::uint64_t* words, std::uint32_t id, std::uint32_t depth) {
    // Making all successors first gives the memory asked for in Keep time to arrive before the
    // inserts touch it.
    Successors(w, words, id, depth);
    Insert(w, id);
  }
  void Successors(Worker& w, const std::uint64_t* words, std::uint32_t id, std::uint32_t depth) {
    StateKey key;
    std::copy(words, words + layout->words(), key.words.begin());
    Watch watch;
    // w.snap now holds the state all events start from. It must not change in the loop, because
    // each event restores the model from it and the tests for lit buttons read it.
    layout->Unpack(key, *book, w.snap, watch);
    const ShaftState& from = w.snap.shaft;
    const std::uint32_t callsBefore = CallBits(from.callStore);
    std::size_t present = w.snap.cabin.size() + w.snap.pending.size();
    for (const auto& q : w.snap.floorQueues) present += q.size();
    const std::uint32_t next = depth + 1;
    for (std::size_t e = 0; e < events.size(); ++e) {
      const Event& ev = events[e];
      // A press of a lit button changes nothing: the same as no event.
      if (ev.kind == Event::kCall &&
          from.callStore[ev.up ? UpCall(ev.floor) : DownCall(ev.floor)] != 0)
        continue;
      if (ev.kind == Event::kCabin && w.snap.record.cabinCallBoxes[ev.floor]) continue;
      // The model already holds K passengers, counting those in the cabin, the pending list and
      // the floor queues.
      if (ev.kind == Event::kHuman && present >= options.humans) continue;
      w.sim.Restore(w.snap);
      Make(w.sim, ev);
      // Cleared after the event and just before the step, so that only the runs of this step are
      // counted at this depth.
      w.runCount = 0;
      w.sim.OnStep();
      ++w.transitions;
      for (std::size_t r = 0; r < w.runCount; ++r)
        w.Reached(w.runs[r].automaton, w.runs[r].to, w.runs[r].arc, next);
      const auto event = static_cast<std::uint8_t>(e);
      if (CheckMoment(w.sim, false, id, event, next)) continue;  // not searched beyond
      if (!options.serve) {
        if (!Keep(w, Watch(), event)) return;
        continue;
      }
      // The calls waiting after the event: those before and the one it made.
      std::uint32_t callsMade = callsBefore;
      if (ev.kind == Event::kCall)
        callsMade |= 1u << (ev.up ? UpCall(ev.floor) : DownCall(ev.floor));
      if (ev.kind == Event::kCabin) callsMade |= 1u << CabinCall(ev.floor);
      // A passenger brings the call of the direction wanted: from 1 to 3 that is the up call of
      // floor 1. The two floors differ in each event of the list.
      if (ev.kind == Event::kHuman)
        callsMade |= 1u << (ev.floor < ev.target ? UpCall(ev.floor) : DownCall(ev.floor));
      const std::uint32_t callsAfter = CallBits(w.sim.shaft().callStore);
      // Without this plain copy a state reached under a watch would stand only with that watch,
      // and calls made later on from it would never begin one of their own.
      if (!Keep(w, Watch(), event)) return;
      if (watch.call != Watch::kNone) {
        // Answered: the watch ends, which is the state just kept.
        if (!(callsAfter >> watch.call & 1u)) continue;
        // With serve = 3, a call made by an event has age 1 after its own step, 2 after the next
        // and 3 after the third, where it counts as failed. A failed watch is not kept, so it is
        // not followed further, while the plain state still is.
        const Watch older{watch.call, watch.age + 1};
        if (older.age >= options.serve)
          ServeFailed(id, event, next);
        else if (!Keep(w, older, event))
          return;
        continue;
      }
      // Not watching yet: watch any call made now, by the event (which has waited this step)
      // or by the step.
      for (std::uint8_t c = 0; c < 3 * kFloorCount; ++c) {
        if (!(callsAfter >> c & 1u)) continue;
        // byEvent is a call the event added and the step did not answer; byStep is one that was
        // neither waiting before nor added by the event, so the step itself made it. A call that
        // waited before is passed over: its watch began in the state where it was made.
        const bool byEvent = (callsMade >> c & 1u) && !(callsBefore >> c & 1u);
        const bool byStep = !(callsMade >> c & 1u);
        if (!byEvent && !byStep) continue;
        // The step just done counts as waiting time only for a call that was there before it.
        // Hence 1 for the event's call and 0 for the step's; with serve = 1 the first fails at
        // once.
        const Watch made{c, byEvent ? 1u : 0u};
        if (made.age >= options.serve)
          ServeFailed(id, event, next);
        else if (!Keep(w, made, event))
          return;
      }
    }
  }

  // Whether a way (the event before each step) is one the world allows from the start, meets
  // no broken invariant before its end, and ends in the moment property `at` was found in.
  bool EndsInFind(Worker& w, std::size_t at, const std::vector<std::uint8_t>& way) {
    // Replays on a worker's model, so it may run only when no round does. The tests below refuse
    // the same events that Successors skips; a difference between the two would let WayTo return a
    // way the search could not take.
    w.sim.Restore(base);
    // Each call's moment of making, as the serve property counts its wait.
    std::array<std::int64_t, 3 * kFloorCount> madeAt;
    madeAt.fill(-1);
    std::int64_t oldest = -1;
    // Brings madeAt up to a moment: an answered call is forgotten, a new one gets this moment, and
    // oldest becomes the longest wait, or -1 with no call. An event's call is seen at moment i and
    // has age 1 at i + 1, a step's call is first seen at i + 1 with age 0, which agrees with the
    // ages Successors gives.
    auto ages = [&](std::int64_t moment) {
      oldest = -1;
      for (int c = 0; c < 3 * kFloorCount; ++c) {
        if (w.sim.shaft().callStore[c] == 0) {
          madeAt[c] = -1;
          continue;
        }
        if (madeAt[c] < 0) madeAt[c] = moment;
        oldest = std::max(oldest, moment - madeAt[c]);
      }
    };
    ages(0);
    for (std::size_t i = 0; i < way.size(); ++i) {
      const Event& ev = events[way[i]];
      const ShaftState& sh = w.sim.shaft();
      if (ev.kind == Event::kCall && sh.callStore[ev.up ? UpCall(ev.floor) : DownCall(ev.floor)])
        return false;
      if (ev.kind == Event::kCabin && w.sim.record().cabinCallBoxes[ev.floor]) return false;
      if (ev.kind == Event::kHuman) {
        std::size_t present = w.sim.cabinList().Count() + w.sim.pendingList().Count();
        for (int f = kBottomFloor; f <= kTopFloor; ++f) present += w.sim.floorQueue(f).Count();
        if (present >= options.humans) return false;
      }
      Make(w.sim, ev);
      ages(static_cast<std::int64_t>(i));  // a call made now waits from this moment
      w.runCount = 0;
      w.sim.OnStep();
      ages(static_cast<std::int64_t>(i + 1));
      // The search does not go on from a broken invariant, so a way may not pass through one. The
      // last moment is left out of this test, since it may be the very find.
      if (i + 1 < way.size() && BrokenInvariant(w.sim, options.builtins) >= 0) return false;
    }
    // `at` is placed by the order PropertyCount lays down, so the tests must go from the lowest
    // border up.
    if (at < kBuiltins) return BrokenInvariant(w.sim, options.builtins) == static_cast<int>(at);
    if (at < ReachAt(0)) return !always[at - kBuiltins].Holds(w.sim);
    if (at < ServeAt()) return reach[at - ReachAt(0)].Holds(w.sim);
    return oldest >= static_cast<std::int64_t>(options.serve);
  }

  // The events of the way to a find, one before each step, the first first. Any shortest way
  // may win the race to a state, presses it does not need included: each press is left out in
  // turn, again until none can be, where the way still ends in the find, as long and as valid.
  // Fewer presses at other steps may do as well; this keeps the steps the presses came at.
  std::vector<std::uint8_t> WayTo(Worker& w, std::size_t at) {
    const Find& f = finds[at];
    std::vector<std::uint8_t> way;
    if (f.atStart) return way;
    way.push_back(f.event);
    // Stops at the state whose parent is kRoot, which is the start and has no event to give. Take
    // a find with parent 7, where the parent of 7 is 2 and that of 2 is kRoot: the way gets the
    // find's event and that of state 7, two events for a depth of 2.
    for (std::uint32_t id = f.parent; id != kRoot && parents[id] != kRoot; id = parents[id])
      way.push_back(eventOf[id]);
    std::reverse(way.begin(), way.end());
    // The way is shortened only if the replay reproduces the find; otherwise it is returned as the
    // search recorded it.
    if (!EndsInFind(w, at, way)) return way;
    // Leaving one press out can make another needless that was needed before, so passes go on
    // until one changes nothing. This ends, as each change turns one more event into nothing. Each
    // trial replays the whole way.
    for (bool fewer = true; fewer;) {
      fewer = false;
      for (std::size_t i = 0; i < way.size(); ++i) {
        if (way[i] == 0) continue;
        std::vector<std::uint8_t> without = way;
        without[i] = 0;
        if (EndsInFind(w, at, without)) {
          way.swap(without);
          fewer = true;
        }
      }
    }
    return way;
  }

  const VerifyOptions& options;
  std::vector<Event> events;
  ModelSnapshot base;
  std::atomic<bool>& cancel;
  const std::atomic<bool>* external;
  std::vector<StateCondition> always, reach;
  std::unique_ptr<Find[]> finds;
  // Empty until Run has a worker's model to build it from, and so are the book and the set.
  std::optional<StateLayout> layout;
  std::unique_ptr<PositionBook> book;
  std::unique_ptr<StateSet> set;
  Paged<std::uint32_t> parents;
  Paged<std::uint8_t> eventOf;
  std::atomic<bool> stop{false};
  std::mutex faultMutex;
  std::string error;
};

Verifier::Verifier(VerifyOptions options) : options_(std::move(options)) {}
Verifier::~Verifier() = default;

// Returns why a search from this model cannot run, or nothing when it can. It parses the
// conditions again, so options filled in without ReadVerifyOptions are covered too.
std::optional<std::string> Verifier::Check(const Simulator& start) const {
  for (const auto* list : {&options_.always, &options_.reach})
    for (const std::string& c : *list) {
      std::string why;
      if (!StateCondition::Parse(c, &why)) return "\"" + Shown(c) + "\": " + why;
    }
  // Keeping the model's current timeouts is possible at any step; only setting them needs a model
  // that still lets them be tuned.
  if (options_.timeouts != VerifyOptions::Timeouts::kCurrent && !start.TimeoutsTunable())
    return "--timeouts: the timeouts can be set only at the first step, and the model stands at "
           "step " +
           std::to_string(start.record().modelTime);
  if (start.record().modelTime == 4294967295u)
    return std::string("the model stands at its last step, 4294967295: no step can follow");
  return std::nullopt;
}

bool VerifyResult::Failed() const {
  // A reach condition is a question, so finding it is an answer and not a failure.
  for (const PropertyResult& p : properties)
    if (p.found && p.kind != PropertyKind::kReach) return true;
  return false;
}

namespace {

// A trace: the start's scenario, what the search set, then the events found, each followed by
// its step, consecutive steps as one line.
std::string TraceText(const PropertyResult& p, std::string_view start,
                      const Timeouts& startTimeouts, const Timeouts& searched, bool liveWasOn,
                      const std::vector<Command>& way) {
  std::string out = "# A trace found by vantrel-run --verify: ";
  const char* what = p.kind == PropertyKind::kReach ? "is reached" : "fails";
  const char* kind = p.builtin                         ? "the invariant"
                     : p.kind == PropertyKind::kAlways ? "always"
                     : p.kind == PropertyKind::kReach  ? "reach"
                                                       : "the property";
  out += std::string(kind) + " \"" + p.name + "\" " + what;
  out += p.steps == 0 ? " at the start.\n"
                      : "\n# at its last step, " + std::to_string(p.steps) +
                            (p.steps == 1 ? " step" : " steps") + " after the start.\n";
  if (!start.empty()) {
    out += "# The start:\n";
    out += start;
    if (out.back() != '\n') out.push_back('\n');
  }
  // Only what differs from the start is written: each timeout the search had changed, and the
  // random arrivals turned off if they were on. Replayed without these lines, the events could
  // lead elsewhere.
  std::string settings;
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    if (searched.At(i) != startTimeouts.At(i))
      WriteCommand(Command::Timeout(i, searched.At(i)), settings);
  if (liveWasOn) WriteCommand(Command::Live(false), settings);
  if (!settings.empty()) out += "# As the search had it:\n" + settings;
  if (way.empty()) return out;
  out += "# The shortest way:\n";
  // Steps are counted and written as one command when something else comes or the way ends. A way
  // of nothing, a press and nothing arrives as step, press, step, step and is written as step 1,
  // the press, step 2.
  std::uint32_t steps = 0;
  for (const Command& c : way) {
    if (c.kind == Kind::kStep) {
      ++steps;
      continue;
    }
    if (steps) WriteCommand(Command::Step(steps), out);
    steps = 0;
    WriteCommand(c, out);
  }
  if (steps) WriteCommand(Command::Step(steps), out);
  return out;
}

// A property's text as part of a file name: letters, digits, '=' and '_' kept, the operators
// spelled out, anything else a '-'.
std::string Slug(std::string_view text) {
  // For example "A0=3 & !calls" becomes "A0=3-and-not-calls": the dash before a word is left out
  // where one already stands, and a dash at the end is dropped. Different texts can give the same
  // result, which WriteTraces settles with a number.
  std::string out;
  for (char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '=' ||
        c == '_') {
      out.push_back(c);
      continue;
    }
    std::string_view say;
    switch (c) {
      case '&':
        say = "and";
        break;
      case '|':
        say = "or";
        break;
      case '!':
        say = "not";
        break;
      case '<':
        say = "lt";
        break;
      case '>':
        say = "gt";
        break;
      default:
        break;
    }
    if (!out.empty() && out.back() != '-') out.push_back('-');
    if (!say.empty()) out += std::string(say) + "-";
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.size() > 80) out.resize(80);
  return out;
}

}  // namespace

// Runs in three parts: the set-up makes a model for each thread, the key layout and the set; the
// loop takes one level at a time; the end gathers coverage, properties and traces from the
// threads. A failure inside the try is put in the result as its error, and what was found up to
// then is still reported.
VerifyResult Verifier::Run(const Simulator& start, std::string_view startScenario,
                           const VerifyProgressFn& progress) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point began = Clock::now();
  // Kept after the run, since Stored looks in its set; another run replaces it.
  search_ = std::make_unique<Search>(options_, start, cancel_, external_);
  Search& s = *search_;
  VerifyResult result;
  result.world = options_.world;
  result.timeouts = s.base.timeouts;
  if (options_.world == World::kHumans) {
    result.humans = options_.humans;
    result.patience = options_.Patience();
  }
  // hardware_concurrency may return 0 when it cannot tell, and the search needs at least the
  // caller's thread.
  const unsigned threads =
      options_.threads ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
  result.threads = threads;

  // Declared outside the try, as coverage and the replay of traces use the models after the pool
  // has gone.
  std::vector<std::unique_ptr<Search::Worker>> workers;
  std::vector<std::uint64_t> frontier, next;
  std::uint64_t states = 0;
  std::uint32_t depth = 0;
  try {
    Pool pool(threads);
    // Each thread makes its own model, so that what the model allocates comes from that
    // thread's own heap: models made side by side on one thread share cache lines, and every
    // step of one would then slow the others'.
    workers.resize(threads);
    {
      std::mutex failedMutex;
      std::exception_ptr failed;
      pool.Run([&](unsigned t) {
        try {
          workers[t] = std::make_unique<Search::Worker>(s.base);
        } catch (...) {
          // An exception that left a thread of the pool would end the program, so the first one is
          // held and thrown again on the caller. The lock is needed for it alone; each thread
          // writes only its own place in workers.
          std::lock_guard lock(failedMutex);
          if (!failed) failed = std::current_exception();
        }
      });
      if (failed) std::rethrow_exception(failed);
    }
    Search::Worker& first = *workers[0];
    // The largest values the key must have room for: the passengers at once, the longest patience
    // on the list and the steps a watched call may wait.
    KeyBounds bounds;
    if (options_.world == World::kHumans) {
      bounds.passengers = options_.humans;
      for (std::uint32_t p : options_.Patience()) bounds.patience = std::max(bounds.patience, p);
    }
    bounds.serveSteps = options_.serve;
    s.layout.emplace(first.sim, bounds);
    // The text allows two bits fewer than the words hold, as StateSet marks a slot with the two
    // top bits of a word.
    if (s.layout->words() > kMaxKeyWords)
      throw std::runtime_error("the state needs " + std::to_string(s.layout->bits()) +
                               " bits, more than " + std::to_string(64 * kMaxKeyWords - 2));
    s.book = std::make_unique<PositionBook>(s.layout->positionCapacity());
    const std::size_t words = s.layout->words();
    result.keyBytes = words * sizeof(std::uint64_t);
    // The table starts with 2^20 slots, or more when max-states is given, so that this many states
    // fill three quarters of it. A limit of 3000000 gives 4000000 slots. The limit counts up to
    // 2^26 here, so that a huge one does not ask for all its memory at the start.
    std::size_t slots = std::size_t{1} << 20;
    if (options_.maxStates)
      slots = std::max<std::size_t>(slots,
                                    std::min<std::uint64_t>(options_.maxStates, 1u << 26) * 4 / 3);
    s.set = std::make_unique<StateSet>(words, slots);

    // The start, and for the serve property each call waiting there, watched.
    for (int a = 0; a < 3; ++a) {
      const std::int32_t st = a == 0   ? first.sim.A0().state()
                              : a == 1 ? first.sim.A0().A1().state()
                                       : first.sim.A0().A2().state();
      // The e0 arcs, first in each table, were taken by the reset every start began with.
      first.Reached(a, st, 0, 0);
    }
    const bool brokenAtStart = s.CheckMoment(first.sim, true, kRoot, 0, 0);
    // With an invariant broken at the start nothing is stored, so the first level is empty and the
    // search is complete at once.
    if (!brokenAtStart) {
      std::vector<Watch> watches = {Watch()};
      // These calls have waited no step yet, hence age 0, the same as EndsInFind gives them at
      // moment 0.
      if (options_.serve)
        for (std::uint8_t c = 0; c < 3 * kFloorCount; ++c)
          if (first.sim.shaft().callStore[c] != 0) watches.push_back({c, 0});
      for (const Watch& w : watches)
        if (!s.Keep(first, w, 0)) break;
      s.Insert(first, kRoot);
    }
    // Numbers the states the threads added in the order of the threads and makes them the
    // next level, each thread copying its own share.
    std::vector<std::size_t> shareAt(workers.size());
    // Sums the shares first: threads with 3, 0 and 2 new states start at 0, 3 and 3 of a level of
    // 5. All room is made before the round, so the threads write to ranges that do not overlap in
    // memory that does not move. Returns the size of the new level.
    auto merge = [&] {
      std::size_t total = 0;
      for (std::size_t t = 0; t < workers.size(); ++t) {
        shareAt[t] = total;
        total += workers[t]->nextParents.size();
      }
      next.resize(total * words);
      const std::size_t first = s.parents.size();
      s.parents.Extend(total);
      s.eventOf.Extend(total);
      pool.Run([&](unsigned t) {
        Search::Worker& w = *workers[t];
        std::copy(w.nextKeys.begin(), w.nextKeys.end(), next.begin() + shareAt[t] * words);
        s.parents.Put(first + shareAt[t], w.nextParents.data(), w.nextParents.size());
        s.eventOf.Put(first + shareAt[t], w.nextEvents.data(), w.nextEvents.size());
        w.nextKeys.clear();
        w.nextParents.clear();
        w.nextEvents.clear();
      });
      states += total;
      // The old level's memory becomes the room for the one after, which spares an allocation at
      // most levels.
      frontier.swap(next);
      return total;
    };
    // Makes the start the first level and numbers its states from 0.
    merge();

    std::uint64_t budget = options_.maxBytes;
    // With no limit given the search takes up to three quarters of the machine's memory, 12 GiB of
    // 16. Where the machine's size cannot be had there is no limit, and running out ends in the
    // bad_alloc handler.
    if (!budget) {
      const auto machine = platform::MachineMemory();
      budget = machine ? std::uint64_t{machine->pages} * machine->pageSize / 4 * 3 : ~0ull;
    }
    // What the search holds beside the set: the parents and events, and the two levels.
    auto heldBesideSet = [&] {
      return std::uint64_t{s.parents.bytes()} + s.eventOf.bytes() +
             2 * std::uint64_t{frontier.capacity()} * sizeof(std::uint64_t);
    };
    // The first state of the level not handed out yet. It keeps its value over a growth of the
    // table, so the next round goes on with the rest of the level.
    std::atomic<std::size_t> nextChunk{0};
    // The keys in the set as far as the threads have reported them; each adds its own at the end
    // of a chunk, so the figure can lag by the chunks in work, which slack allows for.
    std::atomic<std::uint64_t> stored{states};
    std::atomic<bool> grow{false};
    constexpr double kGrowAt = 0.75, kFullAt = 0.9;
    std::size_t chunk = 1;
    std::size_t slack = 0;
    std::uint64_t frontierBase = 0;
    std::size_t frontierSize = 0;
    std::uint32_t levelDepth = 0;
    const std::function<void(unsigned)> job = [&](unsigned t) {
      Search::Worker& w = *workers[t];
      try {
        // The flag is looked at between chunks only. A chunk once taken is finished, because
        // nobody would take it again after the growth and its states would be lost. Only a stop of
        // the whole search leaves one half done.
        while (!grow.load(std::memory_order_relaxed) && !s.Stopping()) {
          const std::size_t begin = nextChunk.fetch_add(chunk, std::memory_order_relaxed);
          // fetch_add can run past the end of the level, since each thread that finds no work has
          // added to it as well.
          if (begin >= frontierSize) break;
          const std::size_t end = std::min(frontierSize, begin + chunk);
          w.added = 0;
          for (std::size_t i = begin; i < end && !s.Stopping(); ++i)
            s.Expand(w, &frontier[i * words], static_cast<std::uint32_t>(frontierBase + i),
                     levelDepth);
          const std::uint64_t now = stored.fetch_add(w.added, std::memory_order_relaxed) + w.added;
          if (static_cast<double>(now + slack) > kFullAt * static_cast<double>(s.set->slots()) ||
              static_cast<double>(now) > kGrowAt * static_cast<double>(s.set->slots()))
            grow.store(true, std::memory_order_relaxed);
        }
      } catch (const std::bad_alloc&) {
        s.Stop("out of memory");
      }
    };
    while (!frontier.empty()) {
      // Tested only while the level has states, so a search that runs out of new states just at
      // the limit still counts as complete. A depth of 0 checks the start alone.
      if (options_.depth && depth >= *options_.depth) {
        result.stopped = "depth";
        break;
      }
      if (options_.maxStates && states >= options_.maxStates) {
        result.stopped = "max-states";
        break;
      }
      // The states are numbered in 32 bits, the last number meaning none.
      if (states >= kRoot) {
        s.Stop("more states than the search can number (4294967294)");
        break;
      }
      frontierSize = frontier.size() / words;
      // The level holds the states numbered last. With 1000 states and 200 in the level the base
      // is 800, and place 5 is state 805.
      frontierBase = states - frontierSize;
      levelDepth = depth;
      // About eight chunks a thread spread uneven work, within 1 to 64 states: 8 threads take 100
      // states one by one and 10000 in chunks of 64. A larger chunk would also make slack larger.
      chunk = std::clamp<std::size_t>(frontierSize / (threads * 8), 1, 64);
      // The most keys that may still come once a thread has asked for growth, if each thread is at
      // the start of a chunk and each event gives new states. With serve, one event can give the
      // plain state and one for each of the 15 calls, hence 16. Eight threads, 64 states and 54
      // events make 27648, or 442368 with serve.
      slack = threads * chunk * s.events.size() * (options_.serve ? 16 : 1);
      nextChunk.store(0);
      for (;;) {
        // Tested before each round, the first included, since a level with many events may need
        // more room than the table has before any key is added. The second test keeps the probes
        // short, the first keeps the table from filling in mid-round.
        const double fill = static_cast<double>(stored.load() + slack);
        if (fill > kFullAt * static_cast<double>(s.set->slots()) ||
            static_cast<double>(stored.load()) > kGrowAt * static_cast<double>(s.set->slots())) {
          // Twice the slots, so that it seldom grows; half as many more where twice would
          // not fit the memory, the set being held twice while it grows.
          std::size_t wanted = 0;
          for (double factor : {2.0, 1.5}) {
            // The second figure matters when slack is large against the table: it makes the new
            // table big enough that the stored keys and slack together fill at most 60 percent of
            // it, so that the test above passes after the growth.
            const auto slots = static_cast<std::size_t>(
                std::max(factor * static_cast<double>(s.set->slots()), fill / 0.6));
            if (s.set->bytes() + slots * words * sizeof(std::uint64_t) + heldBesideSet() <=
                budget) {
              wanted = slots;
              break;
            }
          }
          // Leaves only the inner loop. The states found so far in this level are still merged and
          // counted below, and then the outer loop ends.
          if (!wanted) {
            result.stopped = "memory";
            break;
          }
          s.set->Grow(wanted, threads);
          continue;
        }
        grow.store(false);
        pool.Run(job);
        // The level is done when no growth was asked for, or when it was but all chunks had been
        // handed out; Run has waited for those. In the second case the next level makes the growth
        // before its first round.
        if (!grow.load() || s.Stopping() || nextChunk.load() >= frontierSize) break;
      }
      // The depth rises only if the level gave a new state, so at the end it is that of the
      // deepest state stored.
      if (merge() > 0) ++depth;
      if (!result.stopped.empty() || s.Stopping()) break;
      VerifyProgress p;
      p.states = states;
      for (auto& w : workers) p.transitions += w->transitions;
      p.depth = depth;
      p.seconds = std::chrono::duration<double>(Clock::now() - began).count();
      // The progress function ends the search by returning false. It is called between levels, on
      // the caller's thread, when no round runs.
      if (progress && !progress(p)) Cancel();
      if (s.Cancelled()) break;
    }
    if (s.Cancelled() && result.stopped.empty()) result.stopped = "cancelled";
  } catch (const std::bad_alloc&) {
    s.Stop("out of memory");
  } catch (const std::exception& e) {
    s.Stop(e.what());
  }
  result.error = s.error;
  // Complete means that no state is left to expand and nothing cut the search short. An empty
  // level alone does not show it, as a stop for memory can leave one.
  result.complete = frontier.empty() && result.error.empty() && result.stopped.empty();
  result.states = states;
  result.depth = depth;
  for (auto& w : workers) result.transitions += w->transitions;

  // Coverage: the least depth over the threads.
  for (int a = 0; a < 3; ++a) {
    AutomatonCoverage& c = result.coverage[a];
    c.states.resize(TableOf(a).states.size());
    c.arcs.resize(TableOf(a).arcs.size());
    auto least = [&](auto member, std::size_t i) {
      std::uint32_t best = kUnreached;
      for (auto& w : workers) best = std::min(best, ((*w).*member)[a][i]);
      return best;
    };
    for (std::size_t i = 0; i < c.states.size(); ++i) {
      const std::uint32_t d = least(&Search::Worker::stateSteps, i);
      // An arc or state that was not met gets 0 steps, so the first field has to be looked at
      // before the second.
      c.states[i] = {d != kUnreached, d == kUnreached ? 0 : d};
    }
    for (std::size_t i = 0; i < c.arcs.size(); ++i) {
      const std::uint32_t d = least(&Search::Worker::arcSteps, i);
      c.arcs[i] = {d != kUnreached, d == kUnreached ? 0 : d};
    }
  }

  // The properties, each with its trace when found.
  auto way = [&](std::size_t at) {
    std::vector<Command> commands;
    if (workers.empty()) return commands;
    for (std::uint8_t e : s.WayTo(*workers[0], at)) {
      const Command c = CommandOf(s.events[e]);
      // The nothing event's command is a step itself; pushing it too would make two steps of one.
      if (c.kind != Kind::kStep) commands.push_back(c);
      commands.push_back(Command::Step(1));
    }
    return commands;
  };
  auto add = [&](std::string name, PropertyKind kind, bool builtin, std::size_t at) {
    PropertyResult p;
    p.name = std::move(name);
    p.kind = kind;
    p.builtin = builtin;
    const Search::Find& f = s.finds[at];
    p.found = f.found.load();
    if (p.found) {
      p.steps = f.atStart ? 0 : f.depth;
      // TraceText reads the name, kind and steps from `p`, so those are set first. The pool is
      // gone by now, and way replays on the model of thread 0.
      p.trace = TraceText(p, startScenario, start.timeouts(), s.base.timeouts, start.record().live,
                          way(at));
    }
    result.properties.push_back(std::move(p));
  };
  // An invariant that was not asked for is left out of the result rather than shown as holding.
  for (std::size_t i = 0; i < kBuiltins; ++i)
    if (options_.builtins & (1u << i))
      add(std::string(kBuiltinNames[i]), PropertyKind::kAlways, true, i);
  for (std::size_t i = 0; i < options_.always.size(); ++i)
    add(options_.always[i], PropertyKind::kAlways, false, s.AlwaysAt(i));
  for (std::size_t i = 0; i < options_.reach.size(); ++i)
    add(options_.reach[i], PropertyKind::kReach, false, s.ReachAt(i));
  // WriteTraces cuts the first six characters, "serve=", off this name, so the two must change
  // together.
  if (options_.serve)
    add("serve=" + std::to_string(options_.serve), PropertyKind::kServe, false, s.ServeAt());

  result.memoryBytes = (s.set ? s.set->bytes() : 0) + s.parents.bytes() + s.eventOf.bytes() +
                       (s.book ? std::size_t{s.book->size()} * 56 : 0);
  result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return result;
}

bool Verifier::Stored(const Simulator& sim) const {
  // Before a run has made the set, nothing is stored. Run makes the layout and the book ahead of
  // the set, so testing the set covers them.
  if (!search_ || !search_->set) return false;
  StateKey key;
  // Packed with no watch: the search keeps a plain copy beside each watched one, so this finds a
  // state whether or not serve was asked for.
  if (!search_->layout->Pack(sim, Watch(), *search_->book, key, nullptr, false)) return false;
  return search_->set->Contains(key);
}

// ---- Output ----

namespace {

const char* KindName(PropertyKind k) {
  return k == PropertyKind::kAlways ? "always" : k == PropertyKind::kReach ? "reach" : "serve";
}

}  // namespace

std::string VerifyJson(const VerifyResult& r) {
  std::string out = "{";
  auto key = [&out](const char* k) {
    // Puts the comma before a key unless it is the first in its object, which it tells from the
    // last character written. Items of the arrays and of the timeouts do not go through here and
    // place their own commas.
    if (out.size() > 1 && out.back() != '{' && out.back() != '[') out.push_back(',');
    out += '"';
    out += k;
    out += "\":";
  };
  auto number = [&](const char* k, std::uint64_t v) {
    key(k);
    out += std::to_string(v);
  };
  key("complete");
  out += r.complete ? "true" : "false";
  number("states", r.states);
  number("transitions", r.transitions);
  number("depth", r.depth);
  key("seconds");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", r.seconds);
  out += buf;
  number("threads", r.threads);
  key("world");
  out += r.world == World::kHumans ? "\"humans\"" : "\"buttons\"";
  if (r.world == World::kHumans) {
    number("humans", r.humans);
    key("patience");
    out.push_back('[');
    for (std::size_t i = 0; i < r.patience.size(); ++i)
      out += (i ? "," : "") + std::to_string(r.patience[i]);
    out.push_back(']');
  }
  key("timeouts");
  out.push_back('{');
  for (std::size_t i = 0; i < Timeouts::kCount; ++i) {
    if (i) out.push_back(',');
    AppendJsonString(out, kTimeoutFields[i].name);
    out += ":" + std::to_string(r.timeouts.At(i));
  }
  out.push_back('}');
  key("stopped");
  if (r.stopped.empty())
    out += "null";
  else
    AppendJsonString(out, r.stopped);
  key("error");
  if (r.error.empty())
    out += "null";
  else
    AppendJsonString(out, r.error);
  number("key_bytes", r.keyBytes);
  number("memory_bytes", r.memoryBytes);
  // A thing not found is unreachable only when the search was complete.
  const char* notFound = r.complete ? "false" : "null";
  key("properties");
  out.push_back('[');
  for (std::size_t i = 0; i < r.properties.size(); ++i) {
    const PropertyResult& p = r.properties[i];
    if (i) out.push_back(',');
    out += "{\"name\":";
    AppendJsonString(out, p.name);
    out += ",\"kind\":\"" + std::string(KindName(p.kind)) + "\"";
    if (p.kind == PropertyKind::kReach)
      out += std::string(",\"reachable\":") + (p.found ? "true" : notFound);
    else
      out += std::string(",\"holds\":") + (p.found ? "false" : "true");
    out += ",\"steps\":" + (p.found ? std::to_string(p.steps) : "null");
    out += ",\"trace\":";
    // Filled in by WriteTraces once a file is saved, so it must run before this for the paths to
    // appear.
    if (p.tracePath.empty())
      out += "null";
    else
      AppendJsonString(out, p.tracePath);
    out.push_back('}');
  }
  out.push_back(']');
  // Adds to an object the caller has opened and will close, after at least one field, as it begins
  // with a comma.
  auto coverage = [&](const Coverage& c) {
    out += ",\"reachable\":";
    out += c.reachable ? "true" : notFound;
    out += ",\"steps\":" + (c.reachable ? std::to_string(c.steps) : "null");
  };
  key("states_of");
  out.push_back('[');
  bool firstItem = true;
  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& t = TableOf(a);
    for (std::size_t i = 0; i < t.states.size() && i < r.coverage[a].states.size(); ++i) {
      if (!firstItem) out.push_back(',');
      firstItem = false;
      out += "{\"automaton\":\"A" + std::to_string(a) +
             "\",\"state\":" + std::to_string(t.states[i].number) + ",\"name\":";
      AppendJsonString(out, t.states[i].name);
      coverage(r.coverage[a].states[i]);
      out.push_back('}');
    }
  }
  out.push_back(']');
  key("arcs");
  out.push_back('[');
  firstItem = true;
  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& t = TableOf(a);
    for (std::size_t i = 0; i < t.arcs.size() && i < r.coverage[a].arcs.size(); ++i) {
      if (!firstItem) out.push_back(',');
      firstItem = false;
      out += "{\"automaton\":\"A" + std::to_string(a) + "\",\"index\":" + std::to_string(i) +
             ",\"from\":" + std::to_string(t.arcs[i].from) +
             ",\"to\":" + std::to_string(t.arcs[i].to) + ",\"label\":";
      AppendJsonString(out, t.arcs[i].label);
      coverage(r.coverage[a].arcs[i]);
      out.push_back('}');
    }
  }
  out += "]}";
  return out;
}

std::optional<std::string> WriteTraces(VerifyResult& result, const std::string& folder) {
  // With nothing found, the folder is not even prepared.
  if (std::none_of(result.properties.begin(), result.properties.end(),
                   [](const PropertyResult& p) { return p.found; }))
    return std::nullopt;
  if (auto why = platform::PrepareFolder(folder)) return "cannot use \"" + folder + "\": " + *why;
  std::vector<std::string> taken;
  for (PropertyResult& p : result.properties) {
    if (!p.found) continue;
    std::string name = p.builtin
                           ? p.name
                           : std::string(KindName(p.kind)) + "-" +
                                 Slug(p.kind == PropertyKind::kServe ? p.name.substr(6) : p.name);
    // Two conditions can have the same slug: "calls<2" and "calls < 2" both give "calls-lt-2". The
    // second file is then named "always-calls-lt-2-2", so it does not overwrite the first.
    std::string unique = name;
    for (int n = 2; std::find(taken.begin(), taken.end(), unique) != taken.end(); ++n)
      unique = name + "-" + std::to_string(n);
    taken.push_back(unique);
    std::string path = folder;
    // An empty folder name adds no slash, which would turn the path into one from the root.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path += unique + ".scenario";
    // Ends at the first file that cannot be saved. Those saved before it stay and have their paths
    // set; a path is noted only after its file was written.
    if (auto failure = SaveFileAtomically(path, p.trace)) return *failure;
    p.tracePath = path;
  }
  return std::nullopt;
}

}  // namespace vantrel::session
