// Random use of the whole model with its invariants checked after every step. The seed is
// printed; VANTREL_PROPERTY_SEED repeats a run, VANTREL_PROPERTY_SCENARIOS and
// VANTREL_PROPERTY_STEPS set its size (the normal test run is short, CI runs the full one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>

#include "ModelInvariants.h"
#include "automata/ArcTables.h"
#include "model/Simulator.h"

namespace vantrel {
namespace {

// An unset and an empty variable both give the fallback; other text is read as a decimal number.
std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Sees every passenger move and every automaton run, and checks each against the model.
class Checker : public Display, public AutomatonObserver {
 public:
  explicit Checker(Simulator& sim) : sim_(sim) {}

  // Floors run from 0 to 4, and the fields are unsigned bytes in the dialog code below, so only
  // the upper bound needs a test.
  void HumanEntered(const Human& h) override {
    if (h.currentFloor > 4 || h.targetFloor > 4 || h.currentFloor == h.targetFloor)
      Fail("bad floors");
    // A passenger with a wait of 10000 is remembered by address with his time of entry; boarding
    // turns that into a wait in steps.
    if (h.waitFor == 10000) patient_[&h] = sim_.record().modelTime;
  }
  void HumanBoarded(const Human& h) override {
    if (h.currentFloor != sim_.shaft().floorCounter) Fail("boarded away from his floor");
    if (sim_.shaft().doorOpening[h.currentFloor] != 1.0) Fail("boarded at a door not fully open");
    auto it = patient_.find(&h);
    if (it != patient_.end()) {
      longestPatientWait =
          std::max<std::uint64_t>(longestPatientWait, sim_.record().modelTime - it->second);
      patient_.erase(it);
    }
  }
  // Passengers who leave from a floor come here too, so the target is checked only for one still
  // found in the cabin list. The entry is erased in either case: a later passenger created at the
  // same address would otherwise inherit the old entry time.
  void HumanRemoved(const Human& h) override {
    if (!resetting)
      for (const auto& c : sim_.cabinList())
        if (c.get() == &h && h.targetFloor != sim_.shaft().floorCounter)
          Fail("alighted away from his target");
    patient_.erase(&h);
  }

  void OnLine(int, const Fmt&, std::initializer_list<FmtArg>) override {}
  void OnRun(int automaton, std::int32_t, std::int32_t from, std::int32_t to, int arc) override {
    const AutomatonTable& t = TableOf(automaton);
    // The index is checked first and the method returns, because the lines below read the table at
    // it.
    if (arc < 0 || static_cast<std::size_t>(arc) >= t.arcs.size()) {
      Fail("a run took no arc of the table");
      return;
    }
    if (t.arcs[arc].from != from || t.arcs[arc].to != to)
      Fail("a change of state that is not its arc");
    // Automaton and arc share one key: arc 7 of automaton 2 is 207. This is unique while a table
    // has at most 100 arcs, and the report at the end of the test builds the same key.
    seenArcs.insert(automaton * 100 + arc);
    if (automaton == 0 && (arc == arc::kA0LeaveUp || arc == arc::kA0LeaveDown) &&
        sim_.enterExitTimer() != 0)
      Fail("the cabin left while a passenger was moving");
  }

  void Fail(const std::string& what) {
    // Only the first failure is kept, with its step, since later ones may just follow from it. A
    // non-empty text also ends the scenario's loops.
    if (failure.empty()) failure = what + " at step " + std::to_string(sim_.record().modelTime);
  }

  // The state invariants, after a step or a user action.
  void CheckState() {
    const AutomatonA0& a0 = sim_.A0();
    const ShaftState& sh = sim_.shaft();
    const int f = sh.floorCounter;
    // Returns at once, because the floor is used as an index into the doors below.
    if (f < 0 || f > 4) return Fail("floor counter out of range");
    // The position is measured from the top: floor 4 is at 0.0 and floor 0 at 4.0. The comparison
    // is exact, so a rest position with a rounding error fails as well.
    if (a0.A1().state() == 0 && a0.state() <= 2 && sh.cabinPosition != 4.0 - f)
      Fail("cabin not level");
    for (int i = 0; i < 5; ++i) {
      double d = sh.doorOpening[i];
      // Written as a negated range so that a NaN, for which both comparisons are false, fails too.
      if (!(d >= 0.0 && d <= 1.0)) Fail("door out of range");
      if (i != f && d != 0.0) Fail("a door other than the current floor's is open");
    }
    if (a0.state() != 2 && (a0.A2().state() != 0 || sh.doorOpening[f] != 0.0))
      Fail("doors busy outside a door cycle");
    if (const std::string fault = testing::ListsAndCountersFault(sim_); !fault.empty()) Fail(fault);
    const RunRecord& r = sim_.record();
    const RunStats& s = sim_.stats();
    // Whoever entered is counted in exactly one of the four places, so a passenger lost or counted
    // twice on the way breaks the sum.
    if (s.entered != r.menOnFloors + r.menInLift + s.walkedAway + s.delivered)
      Fail("entered != waiting + riding + walked away + arrived");
    // Numbers start at 1 and an opened dialog uses one up even if nobody is added. With the next
    // number 8 and 3 dialogs, 8 - 1 - 3 = 4 passengers came at random; if 2 dialogs added someone,
    // entered plus scheduled must be 6.
    const std::uint64_t random = r.nextHumanNumber - 1 - dialogs;
    if (s.entered + r.menWaiting != added + random) Fail("passengers lost or made up");
  }

  // Clears only what the model's own reset restarts. The failure, the arcs seen and the longest
  // wait belong to the whole scenario and stay.
  void Reset() {
    dialogs = added = 0;
    patient_.clear();
  }

  std::string failure;
  bool resetting = false;     // a reset deletes riders without alighting
  std::uint64_t dialogs = 0;  // "Add human" dialogs opened since the reset
  std::uint64_t added = 0;    // of them, passengers who entered or were scheduled
  std::uint64_t longestPatientWait = 0;
  std::set<int> seenArcs;

 private:
  Simulator& sim_;
  std::map<const Human*, std::uint32_t> patient_;
};

TEST(Property, RandomUseKeepsTheModelConsistent) {
  const std::uint64_t scenarios = EnvNumber("VANTREL_PROPERTY_SCENARIOS", 40);
  const std::uint64_t maxSteps = EnvNumber("VANTREL_PROPERTY_STEPS", 3000);
  const std::uint64_t seed = EnvNumber("VANTREL_PROPERTY_SEED", std::random_device{}());
  std::cout << "property seed " << seed << " (VANTREL_PROPERTY_SEED=" << seed << " repeats it)\n";
  std::mt19937_64 gen(seed);
  // Gives 0 to n - 1, so n must not be 0. Every choice draws from the one generator, which is what
  // lets a seed repeat the run.
  auto pick = [&gen](std::uint64_t n) { return static_cast<std::uint32_t>(gen() % n); };
  std::uint64_t totalSteps = 0, longest = 0;
  std::set<int> arcs;

  for (std::uint64_t sc = 0; sc < scenarios; ++sc) {
    LcgRandom random(static_cast<std::uint32_t>(gen()));
    Simulator sim(random);
    Checker check(sim);
    // Both are attached before Start, so that nothing it reports is missed.
    sim.SetDisplay(&check);
    sim.SetObserver(&check);
    sim.Start();
    // Timeouts are tuned at step 1, the edges 3 and 10000 included.
    auto tune = [&] {
      sim.OnTimeoutsWindow([&](Timeouts& t) {
        for (std::size_t i = 0; i < Timeouts::kCount; ++i) {
          // Five cases in eight leave the timeout alone, so most keep their values. Case 1 sets
          // 10000 only once in twenty, and case 2 gives 3 to 122.
          switch (pick(8)) {
            case 0:
              t.At(i) = 3;
              break;
            case 1:
              t.At(i) = pick(20) == 0 ? 10000 : t.At(i);
              break;
            case 2:
              t.At(i) = 3 + static_cast<std::int32_t>(pick(120));
              break;
            default:
              break;
          }
        }
        return true;
      });
    };
    tune();
    const std::uint64_t steps = 1 + pick(maxSteps);
    std::uint64_t done = 0;
    while (done < steps && check.failure.empty()) {
      const std::size_t before = sim.protocol().Size();
      // Taken before the action, since the action itself may switch the log. The check after the
      // switch applies only if the log was off both before and after, and looks only for growth,
      // because a clear or a reset may shorten the text.
      const bool silent = sim.record().writeLog == 0;
      switch (pick(14)) {
        case 0:
          sim.OnFloorCall(pick(2) == 0, static_cast<int>(pick(5)));
          break;
        case 1:
          sim.OnCabinCall(static_cast<int>(pick(5)));
          break;
        case 2:
        case 3: {
          // Counted before the outcome is known, as a cancelled dialog uses up a passenger number
          // too; CheckState relies on this.
          ++check.dialogs;
          AddOutcome o = sim.OnAddHuman([&](Human& h) {
            h.currentFloor = static_cast<std::uint8_t>(pick(5));
            h.targetFloor = static_cast<std::uint8_t>(pick(5));
            h.waitFor = pick(6) == 0 ? 10000 : pick(700);
            // Once the model time is at least 20, this gives 20 steps before now to 279 after, so
            // entry times already past are tried as well.
            if (pick(3) == 0) h.enterModelAt = sim.record().modelTime + pick(300) - 20;
            return pick(10) != 0;
          });
          if (o == AddOutcome::kEntered || o == AddOutcome::kScheduled) ++check.added;
          break;
        }
        case 4:
          sim.OnLive(!sim.record().live);
          break;
        case 5:
          sim.OnWriteLog(sim.record().writeLog == 0);
          break;
        case 6:
          if (pick(6) == 0) sim.ClearProtocol();
          break;
        case 7:
          if (pick(15) == 0) {
            // The flag must cover the whole call, during which riders are removed away from their
            // targets. The checker's counts restart only afterwards, before the next CheckState.
            check.resetting = true;
            sim.OnReset();
            check.resetting = false;
            check.Reset();
            tune();
          }
          break;
        // Six of the fourteen picks run a burst of 1 to 400 steps, checked after each one, so that
        // a failure names the step where it arose.
        default: {
          for (std::uint32_t n = 1 + pick(400); n > 0 && done < steps && check.failure.empty();
               --n) {
            const std::size_t mark = sim.protocol().Size();
            const bool off = sim.record().writeLog == 0;
            sim.OnStep();
            ++done;
            check.CheckState();
            if (off && sim.protocol().Size() != mark)
              check.Fail("protocol grew with Write log off");
          }
        }
      }
      if (silent && sim.record().writeLog == 0 && sim.protocol().Size() > before)
        check.Fail("an action wrote with Write log off");
      check.CheckState();
    }
    ASSERT_EQ(check.failure, "") << "scenario " << sc << " of seed " << seed;
    totalSteps += done;
    longest = std::max(longest, check.longestPatientWait);
    arcs.insert(check.seenArcs.begin(), check.seenArcs.end());
  }
  std::cout << scenarios << " scenarios, " << totalSteps << " steps, " << arcs.size()
            << " distinct arcs taken; longest wait of a patience-10000 passenger before boarding: "
            << longest << " steps\n";
  // Arcs never taken are printed and do not fail the test, as a short random run may well miss
  // some.
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i)
      if (!arcs.count(a * 100 + static_cast<int>(i)))
        std::cout << "  arc not taken: A" << a << " " << TableOf(a).arcs[i].from << "->"
                  << TableOf(a).arcs[i].to << " " << TableOf(a).arcs[i].label << "\n";
}

}  // namespace
}  // namespace vantrel
