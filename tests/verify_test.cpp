// The verifier: its conditions and options, the packed state (equal keys step alike, and a
// state put back from its key has the same future), the concurrent set, the search (the same
// counts on one thread and on fifteen, the same coverage as a plain search of whole model
// states, nothing reported unreachable ever met in random runs), the traces (each ends in the
// moment claimed, and no earlier moment of it is one), and its faces: the verify line and
// vantrel-run --verify.
#include "session/Verify.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>

#include "TempDir.h"
#include "TestSupport.h"
#include "VerifySupport.h"
#include "automata/ArcTables.h"
#include "model/Snapshot.h"
#include "session/Condition.h"
#include "session/ScenarioJson.h"
#include "session/StateKey.h"
#include "session/StateSet.h"

namespace vantrel::session {
namespace {

using testing::Replay;
using testing::WorldCommands;

// ---- Conditions ----

TEST(VerifyCondition, TermsReadTheModel) {
  testing::Model m;
  ShaftState& sh = m.sim.ShaftForTest();
  // The pose the rows are judged against: the counter at floor 3 with its doors half open, an up
  // call at floor 1 and a cabin call for 3. So calls reads 2, though the stored counts add up to
  // 3, and elsewhere reads 1.
  sh.floorCounter = 3;
  sh.indicator = GOINGUP;
  sh.doorOpening[3] = 0.5;
  sh.callStore[UpCall(1)] = 2;  // a count above 1 is one call
  sh.callStore[CabinCall(3)] = 1;
  m.sim.A0ForTest().SetState(state::kA0Doors);
  m.sim.A0ForTest().A2().SetState(state::kA2Reopening);
  // Some rows turn on several rules at once. In "!(A0=doors | floor=0) | calls<2" the bracket
  // holds through A0, the "!" makes it false, and calls is exactly 2, which "<" refuses, so the
  // whole is false.
  const struct {
    const char* text;
    bool holds;
  } cases[] = {
      {"A0=2", true},
      {"A0=doors", true},
      {"A0!=doors", false},
      {"A2=reopening & A1=standing", true},
      {"A0=travelling-up", false},
      {"floor=3", true},
      {"floor>=4", false},
      {"doors3=ajar", true},
      {"doors=ajar", true},  // the floor counter's floor
      {"doors2=closed", true},
      {"doors3=open", false},
      {"indicator=up", true},
      {"calls=2", true},
      {"elsewhere=1", true},  // up 1; the cabin call is at the counter's floor
      {"up1 & cabin3 & !down2", true},
      {"up1>1", false},
      {"waiting | riding", false},
      {"!(A0=doors | floor=0) | calls<2", false},
      {"A0=rest | A1=0 & A2=4", true},  // & binds before |
      {"(A0=rest | A1=0) & A2=closed", false},
  };
  // The parse is asserted because the next lines dereference the optional. The text must come back
  // exactly as written, spaces included.
  for (const auto& c : cases) {
    std::string why;
    const std::optional<StateCondition> cond = StateCondition::Parse(c.text, &why);
    ASSERT_TRUE(cond) << c.text << ": " << why;
    EXPECT_EQ(cond->Holds(m.sim), c.holds) << c.text;
    EXPECT_EQ(cond->text(), c.text);
  }
}

// Characters are counted from 1, and something missing at the end is placed one past the text:
// "A0=1 &" has six characters and its missing term is at character 7. A bad value is placed where
// the value starts, so "reopen" in "A2=reopen" is at 4, after the name and the "=".
TEST(VerifyCondition, AFaultyConditionNamesWhatIsWrongAndWhere) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "an empty condition"},
      {"A3=1", "A3: the automata are A0, A1 and A2 at character 1"},
      {"A2=reopen",
       "A2 has no value \"reopen\" (closed, opening, open, closing, reopening, or 0..4) at "
       "character 4"},
      {"floor=7", "the floor is 0..4, not 7 at character 7"},
      {"(A0=1", "this \"(\" has no \")\" at character 1"},
      {"A0=1)", "a \")\" without its \"(\" at character 5"},
      {"A0<1", "A0 takes = or != only at character 3"},
      {"up4", "up4: the floor after up is 0..3 at character 1"},
      {"down0", "down0: the floor after down is 1..4 at character 1"},
      {"calls>x", "calls is compared with a whole number 0..4294967295, not \"x\" at character 7"},
      {"doors", "doors needs = or != and a value (closed, open, ajar) at character 6"},
      {"A0=1 &", "expected a term at the end at character 7"},
      {"A0=1 A1=2", "expected & or | here at character 6"},
      {"indicator=left", "indicator has no value \"left\" (neutral, up, down) at character 11"},
      {"speed>1",
       "speed: no such term; the terms are A0, A1, A2, floor, doorsF, doors, indicator, calls, "
       "elsewhere, upF, downF, cabinF, waiting, riding at character 1"},
  };
  // The whole message is compared, so rewording an error, or changing the list of terms or state
  // names it quotes, means changing the row here too.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(StateCondition::Parse(c.text, &why)) << c.text;
    EXPECT_EQ(why, c.error) << c.text;
  }
  // The limit from both sides: the 65th opening bracket is refused at its own place, character 65,
  // while 64 signs of negation in front of a bare term are still read.
  std::string deep(65, '(');
  std::string why;
  EXPECT_FALSE(StateCondition::Parse(deep + "calls" + std::string(65, ')'), &why));
  EXPECT_EQ(why, "conditions nest at most 64 deep at character 65");
  EXPECT_TRUE(StateCondition::Parse(std::string(64, '!') + "calls", &why)) << why;
}

// ---- Options ----

TEST(VerifyOptions, WordsAreReadOrRefusedByName) {
  // Each row is one command line. A condition may follow its option after "=" or as the next word,
  // and --reach may be repeated where --threads may not. In "--reach=A9=1" the option's name ends
  // at the first "=", so "A9=1" is the condition.
  const struct {
    std::vector<std::string> words;
    const char* error;  // null: accepted
  } cases[] = {
      {{"--world=humans", "--humans=2", "--patience=3,40,3"}, nullptr},
      {{"--reach", "A2=reopening", "--always=floor<4", "--reach=calls>1"}, nullptr},
      {{"--timeouts=default", "--serve=20", "--depth=0", "--max-states=5", "--threads=2"}, nullptr},
      {{"--wrld=humans"}, "unknown option \"--wrld\""},
      {{"--world=cats"}, "--world takes buttons or humans, not \"cats\""},
      {{"--humans=2"}, "--humans and --patience belong to --world=humans"},
      {{"--world=humans", "--humans=9"}, "--humans takes 1..8, not \"9\""},
      {{"--world=humans", "--patience=3,,4"},
       "--patience takes a list of steps 1..4294967295 joined by commas, not \"3,,4\""},
      {{"--world=humans", "--patience=1,2,3,4,5,6,7,8,9,10,11,12,13"},
       "--patience takes at most 12 values"},
      {{"--timeouts=2"}, "--timeouts takes 3..10000 or default, not \"2\""},
      {{"--serve=0"}, "--serve takes 1..1000000, not \"0\""},
      {{"--threads=1", "--threads=2"}, "--threads is given twice"},
      {{"--reach=A9=1"}, "--reach=\"A9=1\": A9: the automata are A0, A1 and A2 at character 1"},
      {{"--always"}, "--always needs a value (--always=COND)"},
      {{"x.scenario"}, "expected an option --NAME=VALUE, not \"x.scenario\""},
  };
  for (const auto& c : cases) {
    // Fresh options for each row, so no row sees a value read by the one before. An empty result
    // means the words were accepted; otherwise it holds the message.
    VerifyOptions o;
    const auto error = ReadVerifyOptions(c.words, o);
    if (!c.error) {
      EXPECT_FALSE(error) << c.words[0] << ": " << *error;
    } else {
      ASSERT_TRUE(error) << c.words[0];
      EXPECT_EQ(*error, c.error);
    }
  }
  VerifyOptions o;
  const std::vector<std::string> words = {
      "--world=humans", "--patience=3,40,3", "--reach", "A2=4", "--", "-"};
  // Four words make up three options, since --reach takes the next word as its value; with the
  // "--" that is 5. So used is also the index of the first word left to the caller, here "-".
  std::size_t used = 0;
  ASSERT_FALSE(ReadVerifyOptions(words, o, &used));
  EXPECT_EQ(used, 5u);  // the "--" is read, the scenario is not
  EXPECT_EQ(o.world, World::kHumans);
  // The second 3 of "3,40,3" is dropped, so the same passenger is not tried twice from each state.
  EXPECT_EQ(o.Patience(), (std::vector<std::uint32_t>{3, 40}));
  EXPECT_EQ(o.reach, (std::vector<std::string>{"A2=4"}));
  EXPECT_EQ(VerifyOptions().Patience(), (std::vector<std::uint32_t>{5, 20}));
}

// ---- The packed state ----

// A model in a world, moved by random events: the property of a packing is checked along it.
struct Walk {
  // A timeouts argument of 0 leaves the model's own values; any other number is given to every
  // timeout. This is done here because timeouts can be set only while the model stands at its
  // first step.
  explicit Walk(std::uint64_t seed, std::vector<std::uint32_t> patience = {},
                std::int32_t timeouts = 3)
      : gen(seed), events(WorldCommands(patience)) {
    if (timeouts)
      for (std::size_t i = 0; i < Timeouts::kCount; ++i)
        runner.session().Do(Command::Timeout(i, timeouts));
    runner.session().Do(Command::WriteLog(false));
  }
  const Simulator& sim() const { return runner.simulator(); }
  // The event (events[0], a plain step, is none), as the world allows it.
  void Make(const Command& c, std::size_t humans) {
    // A plain step is passed over because Step() makes the step itself; doing it here too would
    // move the model twice. A passenger is added only while fewer than the given number are
    // present. The outcome of Do is not looked at, so a press that changes nothing is simply no
    // event.
    if (c.kind != Kind::kStep && (c.kind != Kind::kHuman || Present() < humans))
      runner.session().Do(c);
  }
  // One event (most often none), then a step; the arcs the step took.
  std::vector<testing::ArcLog::Taken> Next(std::size_t humans) {
    // One draw in three goes on to pick from the whole list. Index 0 can come up there as well, so
    // events are a little rarer than one step in three.
    Make(events[gen() % 3 == 0 ? gen() % events.size() : 0], humans);
    return Step();
  }
  std::vector<testing::ArcLog::Taken> Step() {
    // The list is emptied and the observer attached just around the step, so the result holds this
    // step's arcs and none from the event before it. The observer is taken off again because log
    // is declared after runner and is destroyed before it.
    log.taken.clear();
    runner.session().SetAutomatonObserver(&log);
    runner.session().Do(Command::Step(1));
    runner.session().SetAutomatonObserver(nullptr);
    return log.taken;
  }
  std::size_t Present() const {
    // Passengers are counted wherever they can be: in the cabin, on the pending list and in each
    // floor's queue. Leaving one of these out would let Make add more than the bounds of the key
    // allow, and packing would then fail.
    std::size_t n = sim().cabinList().Count() + sim().pendingList().Count();
    for (int f = 0; f < kFloorCount; ++f) n += sim().floorQueue(f).Count();
    return n;
  }
  std::mt19937_64 gen;
  std::vector<Command> events;
  ScenarioRunner runner;
  testing::ArcLog log;
};

// The state and the arcs of the steps that follow an event, as the key sees them.
struct Future {
  StateKey key;
  // Automaton, arc and the state it leads to, in the order taken. The memberwise comparison makes
  // that order and the number of arcs count, not only the set of them.
  std::vector<std::tuple<int, int, std::int32_t>> arcs;
  bool operator==(const Future&) const = default;
};

// What the key leaves out of a moment: the controller's timer, the calls' counts, the riders'
// order and the passengers' names.
std::string Hidden(const Simulator& sim) {
  // The text is only compared for being different, never read back, so its parts need no strict
  // separation.
  std::string s = std::to_string(sim.shaft().controllerTimer);
  for (std::int32_t c : sim.shaft().callStore) s += "," + std::to_string(c);
  for (const auto& h : sim.cabinList()) s += "," + std::to_string(h->targetFloor) + h->name;
  for (int f = 0; f < kFloorCount; ++f)
    for (const auto& h : sim.floorQueue(f)) s += "," + h->name;
  return s;
}

TEST(VerifyStateKey, ModelStatesWithEqualKeysStepAlike) {
  // Passengers (two at most, so the cabin's order and the call counts vary), timeouts 3 and
  // random events: many moments are met again by other ways, with other hidden values (the
  // controller's timer, the calls' counts, the riders' order and names). From each, the
  // same event must lead to the same packed state by the same arcs.
  const std::vector<std::uint32_t> patience = {4, 30};
  // The bounds have to cover what the walks do: Make is called with 2 passengers at most, and 30
  // is the longest patience in the list. A value beyond them would make Pack return false and end
  // the test.
  KeyBounds bounds;
  bounds.passengers = 2;
  bounds.patience = 30;
  // From a packed state and the event made in it to what followed the first time, along with the
  // hidden values of that first time.
  std::map<std::pair<std::array<std::uint64_t, kMaxKeyWords>, std::size_t>,
           std::pair<Future, std::string>>
      seen;
  std::size_t met = 0, metOtherwise = 0;
  // Every walk starts alike, so one layout and one book of positions serve them all.
  const StateLayout layout(Walk(0, patience).sim(), bounds);
  // The book numbers cabin positions in the order it meets them, so an index means something only
  // within one book. With a book for each walk, the same position could get different indexes and
  // keys from different walks could not be compared.
  PositionBook book(layout.positionCapacity());
  for (std::uint64_t run = 0; run < 100; ++run) {
    Walk walk(run, patience);
    for (int step = 0; step < 2000; ++step) {
      StateKey before;
      ASSERT_TRUE(layout.Pack(walk.sim(), Watch(), book, before, nullptr));
      // Most often none; else one of two events the key picks, so that meeting the key again
      // tests it.
      const std::size_t pick = walk.gen() % 6;
      // Picks 0 to 3 of 6 make no event; 4 and 5 add themselves to the key's hash and take the
      // remainder by the number of events. The same key thus leads to the same few events in every
      // walk, and the pair of state and event has a fair chance to come up again.
      const std::size_t event =
          pick < 4 ? 0 : (KeyHash(before, layout.words()) + pick) % walk.events.size();
      // Taken before the event and the step, so that it describes the same moment as the key in
      // before.
      const std::string hidden = Hidden(walk.sim());
      walk.Make(walk.events[event], 2);
      Future f;
      for (const auto& t : walk.Step()) f.arcs.emplace_back(t.automaton, t.arc, t.to);
      ASSERT_TRUE(layout.Pack(walk.sim(), Watch(), book, f.key, nullptr));
      // try_emplace keeps the first entry and leaves it unchanged on a later meeting, so every
      // later future is measured against the first one seen for this state and event.
      const auto [it, fresh] = seen.try_emplace({before.words, event}, f, hidden);
      if (!fresh) {
        ++met;
        // The bool adds 0 or 1. Only meetings with other hidden values show that the key may leave
        // those values out; a meeting with the same ones would agree anyway.
        metOtherwise += it->second.second != hidden;
        ASSERT_EQ(it->second.first, f) << "run " << run << " step " << step << "\nfrom\n"
                                       << layout.Describe(before) << "to\n"
                                       << layout.Describe(it->second.first.key) << "and to\n"
                                       << layout.Describe(f.key);
      }
    }
  }
  std::printf("moments met again: %zu, of them with other hidden values: %zu\n", met, metOtherwise);
  EXPECT_GT(met, 2000u) << "too few moments met again to test anything";
  EXPECT_GT(metOtherwise, 500u) << "too few met again with other hidden values";
}

TEST(VerifyStateKey, AStatePutBackFromItsKeyHasTheSameFuture) {
  const std::vector<std::uint32_t> patience = {6, 50};
  KeyBounds bounds;
  bounds.passengers = 3;
  bounds.patience = 50;
  for (std::uint64_t run = 0; run < 30; ++run) {
    // Odd runs set every timeout to 3 and even runs keep the model's own, so states are put back
    // under both.
    Walk a(run, patience, run % 2 ? 3 : 0);
    // Each run goes on 37 steps longer than the one before, from 200 up to 1273 for run 29, so the
    // states put back lie at many different distances from the start.
    for (int i = 0; i < 200 + static_cast<int>(run) * 37; ++i) a.Next(3);
    const StateLayout layout(a.sim(), bounds);
    PositionBook book(layout.positionCapacity());
    StateKey key;
    ASSERT_TRUE(layout.Pack(a.sim(), Watch(), book, key, nullptr));
    // b: a model of its own, put where a's key says.
    ModelSnapshot snap = a.sim().Snapshot();
    Watch w;
    // The snapshot is a's own, and Unpack writes over it what the key and the book say. The
    // comparison that follows shows whether that is enough to go on from.
    layout.Unpack(key, book, snap, w);
    ScriptedRandom random;
    Simulator b(random);
    b.Restore(snap);
    testing::ArcLog logB;
    b.SetObserver(&logB);
    StateKey again;
    // Packed again before any step is made: the way through Unpack, Restore and Pack must give the
    // same key, or the comparison below would start from two different states.
    ASSERT_TRUE(layout.Pack(b, Watch(), book, again, nullptr));
    ASSERT_EQ(again, key);
    // The same events on both, compared step by step.
    std::mt19937_64 gen(run + 1000);
    for (int step = 0; step < 600; ++step) {
      const Command& c = a.events[gen() % 4 == 0 ? gen() % a.events.size() : 0];
      // The passenger limit is checked here as well as in Make because b has no limit of its own.
      // It must come before a.Make: with 2 present, Make brings a to 3, and a check after it would
      // keep the passenger from b.
      if (c.kind != Kind::kHuman || a.Present() < 3) {
        a.Make(c, 3);
        // b is a bare Simulator without a session, so each command is turned into the matching
        // call. The passenger gets no name, which the key leaves out; a plain step falls to the
        // default and does nothing, since OnStep follows below.
        switch (c.kind) {
          case Kind::kCall:
            b.OnFloorCall(c.up, c.floor);
            break;
          case Kind::kCabin:
            b.OnCabinCall(c.floor);
            break;
          case Kind::kHuman:
            b.OnAddHuman([&c](Human& h) {
              h.currentFloor = c.human.from;
              h.targetFloor = c.human.to;
              h.waitFor = c.human.patience;
              return true;
            });
            break;
          default:
            break;
        }
      }
      const auto arcsA = a.Step();
      logB.taken.clear();
      b.OnStep();
      // The lengths are asserted first, so that the loop never reads past the shorter list when
      // the two models part ways.
      ASSERT_EQ(arcsA.size(), logB.taken.size()) << "run " << run << " step " << step;
      for (std::size_t i = 0; i < arcsA.size(); ++i)
        ASSERT_TRUE(arcsA[i].automaton == logB.taken[i].automaton &&
                    arcsA[i].arc == logB.taken[i].arc)
            << "run " << run << " step " << step;
      // Both states go through the same layout and the same book; only then does an equal index
      // stand for an equal cabin position.
      StateKey ka, kb;
      ASSERT_TRUE(layout.Pack(a.sim(), Watch(), book, ka, nullptr));
      ASSERT_TRUE(layout.Pack(b, Watch(), book, kb, nullptr));
      ASSERT_EQ(ka, kb) << "run " << run << " step " << step << "\n"
                        << layout.Describe(ka) << "against\n"
                        << layout.Describe(kb);
      // The doubles themselves must be equal, with no tolerance, after up to 600 steps. A small
      // difference from putting the state back would show here even if both keys still agreed.
      ASSERT_EQ(a.sim().shaft().cabinPosition, b.shaft().cabinPosition);
      ASSERT_EQ(a.sim().shaft().doorOpening, b.shaft().doorOpening);
    }
    // logB is declared after b and so is destroyed first; b must not be left pointing at it.
    b.SetObserver(nullptr);
  }
}

TEST(VerifyStateKey, AValueOutsideItsRangeIsNamedNotPacked) {
  testing::Model m;
  // The layout is made from an untouched model with default bounds, which allow no passengers;
  // hence the range 0..0 for the rider that is recorded while the cabin's list is empty.
  const StateLayout layout(m.sim, KeyBounds());
  PositionBook book(layout.positionCapacity());
  const struct {
    std::function<void(Simulator&)> pose;
    const char* fault;
  } cases[] = {
      {[](Simulator& s) { s.ShaftForTest().doorsTimer = 76; },
       "the state's doors timer is 76, outside 0..75"},
      {[](Simulator& s) { s.ShaftForTest().floorCounter = 5; },
       "the state's floor counter is 5, outside 0..4"},
      {[](Simulator& s) { s.ShaftForTest().callStore[UpCall(4)] = 1; },
       "a call is set that has no button (up call 4)"},
      {[](Simulator& s) { s.RecordForTest().menInLift = 1; },
       "the state's passengers in the lift against the cabin is 1, outside 0..0"},
      {[](Simulator& s) { s.A0ForTest().A2().SetState(7); },
       "an automaton's state is 7, outside 0..4"},
  };
  // Each row gets a model of its own, because the poses write straight into the state and would
  // otherwise add up. Pack must both return false and name the value at fault in its message.
  for (const auto& c : cases) {
    testing::Model posed;
    c.pose(posed.sim);
    StateKey key;
    std::string fault;
    EXPECT_FALSE(layout.Pack(posed.sim, Watch(), book, key, &fault));
    EXPECT_EQ(fault, c.fault);
  }
}

// A field that runs from the first word into the second, holding a value that needs both:
// the first word keeps its top bits (the set's marks) clear, and equal states keep equal keys.
TEST(VerifyStateKey, AFieldRunningIntoTheSecondWordLeavesTheSetsMarksAlone) {
  testing::Model m;
  // The position index comes last: give it as many bits as make it cross the word's end.
  const StateLayout plain(m.sim, KeyBounds());
  // The bits taken by the fields before the position index. At least three bits of the first word
  // must be left over, so that the index really starts there.
  const std::size_t before = plain.bits() - plain.fields().back().bits;
  ASSERT_LT(before, kFirstWordBits - 2);
  KeyBounds bounds;
  // All that is left of the first word and four bits more. If 10 bits are left, the field is 14
  // wide: 10 low bits in the first word and 4 in the second.
  bounds.positionBits = static_cast<std::uint32_t>(kFirstWordBits - before + 4);
  const StateLayout layout(m.sim, bounds);
  const StateLayout::Field& position = layout.fields().back();
  ASSERT_EQ(position.word, 0u);
  ASSERT_LT(position.low, position.bits) << "the field must run into the second word";
  // Other positions first, so that the model's own gets an index that needs the high bits.
  PositionBook book(layout.positionCapacity());
  ShaftState other = m.sim.shaft();
  // With 10 low bits this runs 1027 times, past the 1024 indexes those bits can tell apart. Steps
  // of a millionth keep the positions distinct, and each must still find room in the book.
  for (std::uint32_t i = 0; i < (1u << position.low) + 3; ++i) {
    other.cabinPosition = 0.5 + i * 1e-6;
    ASSERT_TRUE(book.Index(other));
  }
  StateKey key, again;
  ASSERT_TRUE(layout.Pack(m.sim, Watch(), book, key, nullptr));
  // The bits from kFirstWordBits up belong to the set. A field that spilled into them instead of
  // the second word would show here as a value other than 0.
  EXPECT_EQ(key.words[0] >> kFirstWordBits, 0u) << std::hex << key.words[0];
  ModelSnapshot snap = m.sim.Snapshot();
  Watch w;
  layout.Unpack(key, book, snap, w);
  ScriptedRandom random;
  Simulator b(random);
  b.Restore(snap);
  ASSERT_TRUE(layout.Pack(b, Watch(), book, again, nullptr));
  EXPECT_EQ(again, key);
  StateSet set(layout.words(), 1024);
  // Insert returns true only for a key that was not there. The second key, packed after the way
  // through Unpack, must be taken for the same state.
  EXPECT_TRUE(set.Insert(key));
  EXPECT_FALSE(set.Insert(again));
}

// ---- The set ----

TEST(VerifyStateSet, ThreadsInsertingTheSameKeysAddEachOnceAndGrowingKeepsThem) {
  // One word and three, so that keys which fit the marked first word are tried as well as keys
  // with more words to compare.
  for (std::size_t words : {1u, 3u}) {
    StateSet set(words, 1024);
    constexpr std::uint64_t kKeys = 40000;
    auto keyOf = [words](std::uint64_t i) {
      StateKey k;
      // The mask keeps the set's top bits clear. No two keys share word 0: an odd multiplier maps
      // even numbers to different even numbers within the mask, while odd i are stored as they
      // are. That makes the exact counts below hold even for keys of one word.
      k.words[0] = (i * 0x9e3779b97f4a7c15ull) & ((1ull << kFirstWordBits) - 1);
      for (std::size_t w = 1; w < words; ++w) k.words[w] = i % 7 + w;  // alike past word 0
      if (i % 2) k.words[0] = i;                                       // and close in word 0
      return k;
    };
    // Fewer keys than growing moves at a time.
    for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(set.Insert(keyOf(i)));
    set.Grow(2048, 1);
    for (std::uint64_t i = 0; i < 5; ++i) ASSERT_TRUE(set.Contains(keyOf(i))) << i;
    // Room for 131072 entries before 40000 keys are added. The set is grown only before the
    // threads start and after they have joined, never while they insert.
    set.Grow(std::size_t{1} << 17, 1);
    std::atomic<std::uint64_t> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        // Every thread goes through all the keys, starting 977 further on than the thread before:
        // thread 7 starts at key 6839 and wraps round to 0. The threads thus keep meeting keys
        // that others are adding or have added. t is captured by value since the loop goes on
        // changing it.
        for (std::uint64_t i = 0; i < kKeys; ++i)
          if (set.Insert(keyOf((i + static_cast<std::uint64_t>(t) * 977) % kKeys))) ++added;
      });
    for (auto& th : threads) th.join();
    // However the threads interleave, each key may be reported as new once only. The five put in
    // before they started are not new to any of them.
    EXPECT_EQ(added.load(), kKeys - 5) << words << " words";
    set.Grow(std::size_t{1} << 18, 4);
    for (std::uint64_t i = 0; i < kKeys; ++i) ASSERT_TRUE(set.Contains(keyOf(i))) << i;
    // 40001 is odd, so it stands in word 0 unchanged and equals no key that was added. It shows
    // that Contains does not answer yes to a key that is merely close to others.
    StateKey absent = keyOf(kKeys + 1);
    EXPECT_FALSE(set.Contains(absent));
    EXPECT_FALSE(set.Insert(keyOf(5)));
  }
}

// ---- The search ----

VerifyOptions Buttons3(unsigned threads) {
  // The world, the passengers and the limits stay at their defaults; only the timeouts and the
  // number of threads are set.
  VerifyOptions o;
  o.timeouts = VerifyOptions::Timeouts::kAll;
  o.timeoutValue = 3;
  o.threads = threads;
  return o;
}

VerifyResult Search(const VerifyOptions& o, const std::string& start = "") {
  // The start text is run first, so the search begins where it leaves the model. Check must find
  // nothing against the options before Run is called, and Run is given the session's own scenario
  // text, with which the traces can begin.
  ScenarioRunner runner;
  std::ostringstream err;
  EXPECT_EQ(runner.RunText(start, err), 0) << err.str();
  Verifier v(o);
  EXPECT_FALSE(v.Check(runner.simulator()));
  return v.Run(runner.simulator(), runner.session().ScenarioText());
}

void ExpectSameSearch(const VerifyResult& a, const VerifyResult& b, const std::string& what) {
  // Only what must not depend on the number of threads is compared. Time, memory and the wording
  // of the traces are left out; for a trace its length is what counts.
  EXPECT_EQ(a.states, b.states) << what;
  EXPECT_EQ(a.transitions, b.transitions) << what;
  EXPECT_EQ(a.depth, b.depth) << what;
  EXPECT_EQ(a.complete, b.complete) << what;
  for (int i = 0; i < 3; ++i)
    for (std::size_t k = 0; k < a.coverage[i].arcs.size(); ++k) {
      EXPECT_EQ(a.coverage[i].arcs[k].reachable, b.coverage[i].arcs[k].reachable) << what;
      EXPECT_EQ(a.coverage[i].arcs[k].steps, b.coverage[i].arcs[k].steps) << what;
    }
  // Asserted, because the loop below indexes both lists by the length of the first.
  ASSERT_EQ(a.properties.size(), b.properties.size());
  for (std::size_t p = 0; p < a.properties.size(); ++p) {
    EXPECT_EQ(a.properties[p].found, b.properties[p].found) << what << " " << a.properties[p].name;
    EXPECT_EQ(a.properties[p].steps, b.properties[p].steps) << what << " " << a.properties[p].name;
  }
}

TEST(VerifySearch, OneThreadAndFifteenCountAlike) {
  VerifyOptions one = Buttons3(1), many = Buttons3(15);
  for (VerifyOptions* o : {&one, &many}) o->reach = {"A0=doors & elsewhere>2", "A2=reopening"};
  const VerifyResult a = Search(one), b = Search(many);
  EXPECT_TRUE(a.complete);
  // An exact count, also expected by the tests of the verify line and of the tool. A change to the
  // model or to what the key holds that moves this number has to be carried to all three.
  EXPECT_EQ(a.states, 1179325u) << "the buttons world with every timeout at 3";
  ExpectSameSearch(a, b, "buttons");
  // The humans world and the serve property, to a depth.
  for (VerifyOptions* o : {&one, &many}) {
    // The same options go on with their questions and timeouts kept. The depth of 4 is enough for
    // serve=4 to be broken, so that property is compared between the two runs as found, with its
    // steps.
    o->world = World::kHumans;
    o->humans = 2;
    o->patience = {4};
    o->serve = 4;
    o->depth = 4;
  }
  const VerifyResult c = Search(one), d = Search(many);
  EXPECT_EQ(c.stopped, "depth");
  EXPECT_GT(c.states, 500000u);
  EXPECT_TRUE(testing::Property(c, "serve=4")->found);
  ExpectSameSearch(c, d, "humans with serve");
}

// The plain search the packing is measured against: every field of the model but the
// protocol, the time, the statistics and the random source, doubles and counts whole,
// passengers with their names in list order.
std::string WholeState(const Simulator& sim) {
  std::string s;
  // Appends the bytes of the value as they lie in memory, so doubles differ by any bit and call
  // counts above 1 stay apart. It suits plain values without padding; a type with padding could
  // make equal states look different.
  auto put = [&s](const auto& v) { s.append(reinterpret_cast<const char*>(&v), sizeof v); };
  const ShaftState& sh = sim.shaft();
  put(sim.A0().state());
  put(sim.A0().A1().state());
  put(sim.A0().A2().state());
  put(sh.floorCounter);
  put(sh.controllerTimer);
  put(sh.inactivityTimer);
  put(sh.callStore);
  put(sh.newCallsFlag);
  put(sh.indicator);
  put(sh.cabinPosition);
  put(sh.accelerated);
  put(sh.doorsTimer);
  put(sh.doorOpening);
  put(sim.enterExitTimer());
  put(sim.record().cabinCallBoxes);
  auto list = [&](const HumanList& l) {
    // The length goes ahead of the entries, so a passenger at the end of one queue cannot be read
    // as standing in the next. The zero byte after each name likewise parts it from the numbers
    // that follow.
    put(l.Count());
    for (const auto& h : l) {
      s += h->name + '\0';
      put(h->currentFloor);
      put(h->targetFloor);
      put(h->waitFor);
    }
  };
  for (int f = 0; f < kFloorCount; ++f) list(sim.floorQueue(f));
  list(sim.cabinList());
  return s;
}

TEST(VerifySearch, FindsWhatAPlainSearchOfWholeModelStatesFinds) {
  // To a depth, breadth first, with every event a Session makes; each arc and automaton
  // state with the least depth it is met at, and each question with its answer's depth.
  const std::vector<std::string> questions = {"A0=doors & elsewhere>1", "riding=1 & doors=open",
                                              "A2=reopening", "waiting=1 & calls=3"};
  for (const bool humans : {false, true}) {
    const std::uint32_t depth = humans ? 5 : 10;
    const std::vector<Command> events =
        WorldCommands(humans ? std::vector<std::uint32_t>{3, 9} : std::vector<std::uint32_t>{});
    std::array<std::vector<std::uint32_t>, 3> arcs, states;
    for (int a = 0; a < 3; ++a) {
      arcs[a].assign(TableOf(a).arcs.size(), UINT32_MAX);
      states[a].assign(TableOf(a).states.size(), UINT32_MAX);
      arcs[a][0] = 0;  // the e0 arc, taken by the reset
    }
    std::vector<std::uint32_t> answers(questions.size(), UINT32_MAX);
    std::vector<StateCondition> conditions;
    // The questions are fixed and known to parse; the optional is dereferenced without a check.
    for (const auto& q : questions) conditions.push_back(*StateCondition::Parse(q, nullptr));
    ScriptedRandom random;
    Simulator sim(random);
    testing::ArcLog log;
    sim.SetObserver(&log);
    sim.Start();
    sim.OnWriteLog(false);
    sim.OnTimeoutsWindow([](Timeouts& t) {
      for (std::size_t i = 0; i < Timeouts::kCount; ++i) t.At(i) = 3;
      return true;
    });
    // The start counts as seen and as the first of the plain states, which is why plain begins at
    // 1.
    std::unordered_set<std::string> seen = {WholeState(sim)};
    std::vector<ModelSnapshot> level = {sim.Snapshot()};
    for (int a = 0; a < 3; ++a)
      states[a][a == 0   ? sim.A0().state()
                : a == 1 ? sim.A0().A1().state()
                         : sim.A0().A2().state()] = 0;
    std::size_t plain = 1;
    // One level for each depth, so the first meeting of an arc, state or answer has the least
    // depth there is.
    for (std::uint32_t d = 1; d <= depth; ++d) {
      std::vector<ModelSnapshot> next;
      for (const ModelSnapshot& from : level)
        for (const Command& c : events) {
          // Each event starts again from the snapshot, since the event before it has moved sim on.
          sim.Restore(from);
          // The events a state does not allow: a floor call or cabin call already standing, or a
          // passenger while one is present. The limit of one passenger has to match the search
          // below, which leaves the number of humans at its default; with another limit the depths
          // could not be compared.
          if (c.kind == Kind::kCall && sim.FloorCallCounter(c.up, c.floor) != 0) continue;
          if (c.kind == Kind::kCabin && sim.record().cabinCallBoxes[c.floor]) continue;
          if (c.kind == Kind::kHuman && sim.record().menOnFloors + sim.record().menInLift >= 1)
            continue;
          if (c.kind == Kind::kCall) sim.OnFloorCall(c.up, c.floor);
          if (c.kind == Kind::kCabin) sim.OnCabinCall(c.floor);
          if (c.kind == Kind::kHuman)
            sim.OnAddHuman([&c](Human& h) {
              // Always the same name, because WholeState includes names. A passenger who comes
              // after another has left would otherwise make a new state by name alone.
              h.name = "P";
              h.currentFloor = c.human.from;
              h.targetFloor = c.human.to;
              h.waitFor = c.human.patience;
              return true;
            });
          log.taken.clear();
          sim.OnStep();
          // Arcs and answers are noted before asking whether the state is new. A known state can
          // be entered by an arc not taken before, and passing over repeats would lose it.
          for (const auto& t : log.taken) {
            arcs[t.automaton][t.arc] = std::min(arcs[t.automaton][t.arc], d);
            states[t.automaton][t.to] = std::min(states[t.automaton][t.to], d);
          }
          for (std::size_t q = 0; q < conditions.size(); ++q)
            if (conditions[q].Holds(sim)) answers[q] = std::min(answers[q], d);
          if (seen.insert(WholeState(sim)).second) next.push_back(sim.Snapshot());
        }
      plain += next.size();
      level.swap(next);
    }
    // log is declared after sim and is destroyed before it, so it must not stay attached.
    sim.SetObserver(nullptr);

    VerifyOptions o = Buttons3(4);
    o.depth = depth;
    o.reach = questions;
    if (humans) {
      o.world = World::kHumans;
      o.patience = {3, 9};
    }
    const VerifyResult r = Search(o);
    const std::string what = humans ? "humans" : "buttons";
    // The packed search merges states that differ only in hidden values, such as the controller's
    // timer, so it must count fewer. The least depths below must still agree; were two states
    // merged that behave differently, an arc could go missing or appear at another depth.
    EXPECT_LE(r.states, plain) << what;
    EXPECT_LT(r.states, plain) << what << ": the plain state holds more than decides the future";
    for (int a = 0; a < 3; ++a) {
      for (std::size_t k = 0; k < arcs[a].size(); ++k) {
        EXPECT_EQ(r.coverage[a].arcs[k].reachable, arcs[a][k] != UINT32_MAX)
            << what << " A" << a << " arc " << k;
        // Steps are compared only for arcs the plain search met; for the others UINT32_MAX is a
        // mark and not a depth.
        if (arcs[a][k] != UINT32_MAX) {
          EXPECT_EQ(r.coverage[a].arcs[k].steps, arcs[a][k]);
        }
      }
      for (std::size_t k = 0; k < states[a].size(); ++k) {
        if (states[a][k] != UINT32_MAX) {
          EXPECT_EQ(r.coverage[a].states[k].steps, states[a][k]);
        }
      }
    }
    for (std::size_t q = 0; q < questions.size(); ++q) {
      const PropertyResult* p = testing::Property(r, questions[q]);
      ASSERT_TRUE(p);
      EXPECT_EQ(p->found, answers[q] != UINT32_MAX) << what << " " << questions[q];
      if (p->found) {
        EXPECT_EQ(p->steps, answers[q]) << what << " " << questions[q];
      }
    }
  }
}

TEST(VerifySearch, NothingReportedUnreachableIsMetInLongRandomRuns) {
  ScenarioRunner runner;
  Verifier v(Buttons3(15));
  // The Verifier is kept after its run because Stored below looks up the walks' states among those
  // it found.
  const VerifyResult r = v.Run(runner.simulator(), "");
  ASSERT_TRUE(r.complete);
  std::size_t arcsTaken = 0;
  for (std::uint64_t run = 0; run < 60; ++run) {
    // The walk has to live in the world that was searched: every timeout at 3, which is Walk's
    // default, and no passengers, which the 0 given to Next sees to.
    Walk walk(run);
    ASSERT_TRUE(v.Stored(walk.sim()));
    for (std::uint32_t step = 1; step <= 5000; ++step) {
      for (const auto& t : walk.Next(0)) {
        const Coverage& arc = r.coverage[t.automaton].arcs[t.arc];
        ASSERT_TRUE(arc.reachable) << "A" << t.automaton << " arc " << t.arc;
        // A walk is itself a way to the arc. If the search gave an arc 7 steps and a walk took it
        // at step 5, then 7 was not the shortest.
        ASSERT_LE(arc.steps, step) << "a way shorter than the shortest";
        ASSERT_TRUE(r.coverage[t.automaton].states[t.to].reachable);
        ++arcsTaken;
      }
      // The search was complete, so each state a walk passes through must be among those stored,
      // not only the arcs between them.
      ASSERT_TRUE(v.Stored(walk.sim())) << "run " << run << " step " << step;
    }
  }
  EXPECT_GT(arcsTaken, 500000u);
  // What the walks can never take is reported so, and the rest reachable.
  const auto& a0 = r.coverage[0].arcs;
  EXPECT_FALSE(a0[arc::kA0UpAsked].reachable);
  EXPECT_FALSE(r.coverage[2].arcs[arc::kA2Obstructed].reachable) << "no passenger, no obstacle";
  EXPECT_TRUE(a0[arc::kA0LeaveDown].reachable);
}

TEST(VerifySearch, LimitsStopItAndSayItIsIncomplete) {
  VerifyOptions o = Buttons3(4);
  o.depth = 5;
  VerifyResult r = Search(o);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.stopped, "depth");
  EXPECT_EQ(r.depth, 5u);
  o = Buttons3(4);
  // The limit may be overshot, since the search need not stop at the very state that reaches it.
  // The test asks for at least 1000 states and far fewer than the whole search has.
  o.maxStates = 1000;
  r = Search(o);
  EXPECT_EQ(r.stopped, "max-states");
  EXPECT_GE(r.states, 1000u);
  EXPECT_LT(r.states, 20000u);
  // Cancelled from the progress callback after the third level.
  ScenarioRunner runner;
  Verifier v(Buttons3(4));
  int levels = 0;
  // The callback returns true to go on. The counter is raised first, so the calls give 1<3, 2<3
  // and then 3<3, which is false and stops the search at depth 3.
  r = v.Run(runner.simulator(), "", [&](const VerifyProgress&) { return ++levels < 3; });
  EXPECT_EQ(r.stopped, "cancelled");
  EXPECT_EQ(r.depth, 3u);
  EXPECT_NE(VerifyJson(r).find("\"complete\":false"), std::string::npos);
  // Memory: the default timeouts' search needs some 400 MB.
  o = VerifyOptions();
  o.threads = 4;
  o.maxBytes = 64u << 20;
  r = Search(o);
  EXPECT_EQ(r.stopped, "memory");
  EXPECT_FALSE(r.complete);
  // The limit is kept and not merely noticed: the memory in use must still be below it when the
  // search stops.
  EXPECT_LT(r.memoryBytes, o.maxBytes);
  // The timeouts cannot be set after the first step.
  testing::ScenarioRun stepped("step 2\n");
  // A fresh model stands at step 1, so two steps bring it to step 3. The same stepped model is
  // accepted when the options leave the timeouts alone.
  EXPECT_EQ(*Verifier(Buttons3(1)).Check(stepped.sim()),
            "--timeouts: the timeouts can be set only at the first step, and the model stands at "
            "step 3");
  EXPECT_FALSE(Verifier(VerifyOptions()).Check(stepped.sim()));
}

// ---- Traces ----

// Each call of the call store and how long it has waited, as the serve property counts.
struct CallAges {
  // The step at which each call was first seen, or -1 where none stands. The constructor has to
  // fill in the -1, because zeros would read as calls made at step 0.
  std::array<std::int64_t, 3 * kFloorCount> madeAt{};
  // To be called at each moment in order, since it also records new calls and forgets those
  // served. A call first seen at step 5 has waited 12 at step 17, which breaks serve=12. Without
  // any call the result is -1, below every limit.
  std::int64_t Oldest(const Simulator& sim, std::uint32_t step) {
    std::int64_t oldest = -1;
    for (int i = 0; i < 3 * kFloorCount; ++i) {
      if (sim.shaft().callStore[i] == 0) {
        madeAt[i] = -1;
        continue;
      }
      if (madeAt[i] < 0) madeAt[i] = step;
      oldest = std::max(oldest, static_cast<std::int64_t>(step) - madeAt[i]);
    }
    return oldest;
  }
  CallAges() { madeAt.fill(-1); }
};

TEST(VerifyTraces, EachEndsInTheMomentClaimedAndNoEarlierMomentIsOne) {
  const std::string start = "call down 4\nstep 6\ncabin 1\n";  // a start that has moved
  std::string timeouts;
  // The timeouts must come before the start, which takes steps and so closes the time for setting
  // them. One of them differs from the rest, and kCurrent below has the search use the values as
  // they stand in the model.
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    timeouts += "timeout " + std::string(kTimeoutFields[i].name) + " " +
                (kTimeoutFields[i].name == "TUp" ? "5" : "3") + "\n";
  VerifyOptions o;
  o.threads = 8;
  o.depth = 24;
  o.reach = {"A0=doors & elsewhere>1", "floor=4 & A2=open", "A2=reopening"};
  o.always = {"!(A0=travelling-up & floor=4)", "calls<4"};
  o.serve = 12;
  o.timeouts = VerifyOptions::Timeouts::kCurrent;
  const VerifyResult r = Search(o, timeouts + start);
  std::size_t checked = 0;
  for (const PropertyResult& p : r.properties) {
    if (!p.found) continue;
    ++checked;
    EXPECT_NE(p.trace.find(start), std::string::npos) << "the trace begins with the start";
    std::optional<StateCondition> cond;
    // Only properties whose name is a condition can be parsed. For serve the moment is worked out
    // from the ages of the calls instead.
    if (p.kind != PropertyKind::kServe && !p.builtin) cond = StateCondition::Parse(p.name, nullptr);
    CallAges ages;
    std::uint32_t last = 0;
    Replay(p.trace, [&](const Simulator& sim, std::uint32_t step, bool afterStep) {
      if (!afterStep) {
        ages.Oldest(sim, step);  // a call pressed now waits from the step that follows
        return;
      }
      last = step;
      bool moment = false;
      // What counts as the moment depends on the kind: a serve property is broken once the oldest
      // call has waited long enough, a question is answered when its condition holds, and an
      // invariant is broken when its condition fails.
      if (p.kind == PropertyKind::kServe)
        moment = ages.Oldest(sim, step) >= o.serve;
      else if (p.kind == PropertyKind::kReach)
        moment = cond->Holds(sim);
      else
        moment = !cond->Holds(sim);
      // An equality, so it checks both sides: the moment must come at the last step, and at none
      // of the steps before it.
      EXPECT_EQ(moment, step == p.steps) << p.name << " at step " << step << "\n" << p.trace;
    });
    // Without this a trace that ended too early would pass, as the callback would never reach the
    // step where the moment is due.
    EXPECT_EQ(last, p.steps) << p.name;
  }
  EXPECT_EQ(checked, 5u) << "two questions answered, two invariants and serve=12 broken";
  EXPECT_FALSE(testing::Property(r, "A2=reopening")->found);
}

TEST(VerifyTraces, VantrelRunEndsATraceInTheStateTheSessionShows) {
  testing::TempDir dir;
  // A passenger at the start, then the humans world; every timeout 3, set by the start.
  std::string start;
  for (const TimeoutField& t : kTimeoutFields) start += "timeout " + std::string(t.name) + " 3\n";
  start += "human Ann 2 0 50\nstep 3\n";
  VerifyOptions o;
  o.threads = 8;
  o.world = World::kHumans;
  o.patience = {12};
  o.depth = 20;
  o.reach = {"riding=1 & A1=full-speed-down", "A2=reopening"};
  VerifyResult r = Search(o, start);
  // Writing the files also fills in tracePath of each property, which the loop below reads.
  ASSERT_FALSE(WriteTraces(r, dir.path.string()));
  for (const PropertyResult& p : r.properties) {
    if (p.builtin) continue;
    ASSERT_TRUE(p.found) << p.name;
    EXPECT_NE(p.trace.find("human Ann 2 0 50"), std::string::npos);
    // The file is named after the kind and the condition, with " & " written as "-and-" and "="
    // kept.
    EXPECT_EQ(p.tracePath,
              dir.path.string() + "/reach-" +
                  (p.name == "A2=reopening" ? "A2=reopening" : "riding=1-and-A1=full-speed-down") +
                  ".scenario");
    EXPECT_EQ(testing::ReadFile(p.tracePath), p.trace);
    const std::string out = (dir.path / "out").string(), err = (dir.path / "err").string();
    const std::string withState = (dir.path / "with-state").string();
    // The added line makes the tool print the state the trace ends in, on standard error, where it
    // can be compared with that of the same trace run in this process.
    testing::WriteFile(withState, p.trace + "state\n");
    const int raw = std::system(
        (std::string(VANTREL_RUN) + " " + withState + " >" + out + " 2>" + err).c_str());
    // std::system returns a wait status and not the exit status, so it has to be taken apart:
    // first whether the program exited at all, then with what.
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << testing::ReadFile(err);
    testing::ScenarioRun inProcess(p.trace);
    ASSERT_EQ(inProcess.status, 0);
    EXPECT_TRUE(StateCondition::Parse(p.name, nullptr)->Holds(inProcess.sim())) << p.name;
    EXPECT_EQ(testing::ReadFile(err), StateJson(inProcess.sim()) + "\n") << p.name;
  }
}

TEST(VerifyTraces, ATraceHoldsNoPressItCanDoWithout) {
  // Left as the search met them, these traces carry presses by the handful.
  VerifyOptions o = Buttons3(8);
  o.depth = 16;
  o.reach = {"A0=doors", "calls=3", "A0=travelling-down & floor=0", "A1=full-speed-up"};
  const VerifyResult r = Search(o);
  for (const std::string& name : o.reach) {
    const PropertyResult* p = testing::Property(r, name);
    ASSERT_TRUE(p && p->found) << name;
    const testing::Trace t = testing::SplitTrace(p->trace);
    EXPECT_EQ(t.steps, p->steps) << name;
    const StateCondition cond = *StateCondition::Parse(name, nullptr);
    // Without any one press, the way no longer ends there: a later command changes nothing,
    // or the last moment is not the one asked for.
    for (std::size_t k = 0; k < t.way.size(); ++k) {
      // Only presses are left out in turn. Leaving out a step would change the length of the way,
      // which is not the question here.
      if (t.way[k].kind == Kind::kStep) continue;
      ScenarioRunner runner;
      std::ostringstream err;
      ASSERT_EQ(runner.RunText(t.start, err), 0);
      bool valid = true;
      // The rest of the way is replayed in order and given up at the first command that is not
      // done. That is one of the two ways in which the trace may show that it needs the press.
      for (std::size_t i = 0; i < t.way.size() && valid; ++i)
        if (i != k) valid = runner.session().Do(t.way[i]).status == Outcome::Status::kDone;
      EXPECT_FALSE(valid && cond.Holds(runner.simulator()))
          << name << ": it does without its press " << k << "\n"
          << p->trace;
    }
  }
  EXPECT_EQ(testing::SplitTrace(testing::Property(r, "calls=3")->trace).way.size(), 6u)
      << "three presses, three steps";
}

// ---- The verify line and vantrel-run --verify ----

TEST(VerifyLine, ItsOptionsAreCheckedWithTheScenarioAndItsObjectGoesToStandardError) {
  // Parse alone reports these, before anything is run. For the second row it keeps count of the
  // steps in the text: "step 2" from step 1 puts the model at step 3 when the verify line comes.
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"verify --wrld=humans\n", "line 1: verify: unknown option \"--wrld\""},
      {"step 2\nverify --timeouts=3\n",
       "line 2: verify --timeouts: the timeouts can be set only at the first step, and the model "
       "stands at step 3"},
      {"verify \"--reach=A0=1 &\"\n",
       "line 1: verify: --reach=\"A0=1 &\": expected a term at the end at character 7"},
  };
  for (const auto& b : bad) {
    const Parsed parsed = Parse(b.text);
    ASSERT_TRUE(parsed.error) << b.text;
    EXPECT_EQ(*parsed.error, b.error);
  }
  EXPECT_FALSE(Parse("step 2\nreset\nverify --timeouts=3\n").error) << "a reset is step 1";
  // Holding, then failing: the run goes on after it, with exit status 1.
  testing::ScenarioRun holds(
      "verify --timeouts=3 --threads=4 \"--reach=A0=doors & calls>2\"\nstep 1\n");
  EXPECT_EQ(holds.status, 0) << holds.messages;
  // rfind with position 0 looks only at the beginning, so this asks that the messages start with
  // the object.
  EXPECT_EQ(holds.messages.rfind("{\"complete\":true,\"states\":1179325,", 0), 0u);
  // Three calls need three steps, as there is one press at most in each. The trace is null here
  // because the property was answered without a file being written for it.
  EXPECT_NE(holds.messages.find("{\"name\":\"A0=doors & calls>2\",\"kind\":\"reach\","
                                "\"reachable\":true,\"steps\":3,\"trace\":null}"),
            std::string::npos)
      << holds.messages;
  testing::ScenarioRun fails("verify --depth=8 --always=calls<2\nstep 4\nstate\n");
  EXPECT_EQ(fails.status, 1);
  EXPECT_NE(fails.messages.find("{\"name\":\"calls<2\",\"kind\":\"always\",\"holds\":false,"
                                "\"steps\":2,\"trace\":null}"),
            std::string::npos)
      << fails.messages;
  // Time 5 is the first step and the four after the verify line. The search has therefore left the
  // session's model where it stood, at step 1.
  EXPECT_NE(fails.messages.find("\"time\":5"), std::string::npos) << "the run went on";
}

struct Tool {
  // Stays -1 when the program did not exit by itself, which no expected status equals.
  int status = -1;
  std::string out, err;
};

Tool RunTool(const std::string& args, const std::string& folder) {
  Tool t;
  const std::string out = folder + "/out", err = folder + "/err";
  // The tool runs inside the folder, so that relative scenario names and the traces it writes end
  // up there; its own path must still hold after the change of folder. The arguments pass through
  // a shell, hence the quotes around a condition with "<" in the rows below.
  const int raw = std::system(
      ("cd " + folder + " && " + VANTREL_RUN + " " + args + " >" + out + " 2>" + err).c_str());
  t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  t.out = testing::ReadFile(out);
  t.err = testing::ReadFile(err);
  return t;
}

TEST(VerifyTool, ExitStatusJsonTracesAndHelp) {
  testing::TempDir dir;
  const std::string folder = dir.path.string();
  testing::WriteFile(dir.path / "stepped.scenario", "call up 3\nstep 4\n");
  // The three exit statuses: 0 when no invariant is broken, even if the search was cut short or a
  // question has no answer; 1 when one is broken; 2 when the request is refused, with the reason
  // on standard error.
  const struct {
    const char* args;
    int status;
    const char* out;  // what standard output holds, or standard error when status is 2
  } cases[] = {
      {"--verify --timeouts=3 --threads=2", 0, "\"states\":1179325,"},
      {"--verify --timeouts=3 '--always=calls<3'", 1,
       "{\"name\":\"calls<3\",\"kind\":\"always\",\"holds\":false,\"steps\":3,\"trace\":\"./"
       "always-calls-lt-3.scenario\"}"},
      {"--verify --timeouts=3 --reach=A2=reopening", 0,
       "{\"name\":\"A2=reopening\",\"kind\":\"reach\",\"reachable\":false,\"steps\":null"},
      {"--verify --depth=3 stepped.scenario", 0, "\"complete\":false"},
      {"--verify --timeouts=3 stepped.scenario", 2,
       "vantrel-run: --verify: --timeouts: the timeouts can be set only at the first step, and "
       "the model stands at step 5\n"},
      {"--verify --world=lift", 2, "vantrel-run: --verify: --world takes buttons or humans"},
      {"--english --verify", 2, "vantrel-run: --verify: --english does not go with --verify"},
      {"--verify --depth=2 a b", 2, "vantrel-run: one scenario at most, not 2"},
      {"--verify missing.scenario", 2, "vantrel-run: cannot read \"missing.scenario\""},
  };
  for (const auto& c : cases) {
    const Tool t = RunTool(c.args, folder);
    EXPECT_EQ(t.status, c.status) << c.args << "\n" << t.err;
    EXPECT_NE((c.status == 2 ? t.err : t.out).find(c.out), std::string::npos) << c.args << "\n"
                                                                              << t.out << t.err;
    if (c.status != 2) {
      EXPECT_EQ(t.out.back(), '\n');
      // The first line break is also the last character, so the output is a single line that a
      // script can read whole.
      EXPECT_EQ(t.out.find('\n'), t.out.size() - 1) << "one line of JSON";
      for (const char* key : {"\"complete\":", "\"states\":", "\"transitions\":", "\"depth\":",
                              "\"seconds\":", "\"threads\":", "\"world\":", "\"timeouts\":",
                              "\"properties\":", "\"states_of\":", "\"arcs\":"})
        EXPECT_NE(t.out.find(key), std::string::npos) << key;
    }
  }
  // Written by the row with --always=calls<3 above, so this must come after the loop. The "<"
  // became "-lt-" in the file's name.
  EXPECT_EQ(testing::ReadFile(dir.path / "always-calls-lt-3.scenario").rfind("# A trace", 0), 0u);
  // Ctrl+C ends a long search with what it has (a shell's background job ignores SIGINT
  // until the program sets its own handler).
  Tool stopped;
  // The shell starts the tool in the background, gives it a second to set its handler and get
  // going, then interrupts it. wait comes last so that the shell's exit status is the tool's own.
  // The world with a patience of 600 is meant to be too large to finish within that second.
  const int raw = std::system(("cd " + folder + " && { " + VANTREL_RUN +
                               " --verify --world=humans --patience=600 >out 2>err & pid=$!; "
                               "sleep 1; kill -INT $pid; wait $pid; }")
                                  .c_str());
  stopped.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  stopped.out = testing::ReadFile(dir.path / "out");
  stopped.err = testing::ReadFile(dir.path / "err");
  // An interrupted search still exits with 0 and prints its whole object, marked as not complete.
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(stopped.out.rfind("{\"complete\":false,", 0), 0u) << stopped.out.substr(0, 200);
  EXPECT_NE(stopped.out.find("\"stopped\":\"cancelled\""), std::string::npos);
  const Tool help = RunTool("--help", folder);
  EXPECT_EQ(help.status, 0);
  // The help has to name every one of these options and both worlds, so a renamed option must be
  // changed there and here together.
  for (const char* text : {"--verify", "--world=buttons|humans", "--humans=K", "--patience=LIST",
                           "--timeouts=V|default", "--always=COND", "--reach=COND", "--serve=N",
                           "--max-states=N", "--depth=N", "--threads=N", "--traces=DIR",
                           "  buttons  nothing, or one press", "  humans   that, or one passenger"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace vantrel::session
