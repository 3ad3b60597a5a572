// The verifier against a model with a fault planted (VANTREL_PLANTED_FAULT, this program's own
// build of the core): the controller takes doors still opening as closed, so the lift may
// leave with them opening. The shortest way there is four steps: a call wakes the controller
// (step 1), its doors are asked to open (step 2), they begin to open and the controller counts
// the cycle done (step 3), and a call from another floor sends it off with the doors ajar
// (step 4).
#include <gtest/gtest.h>

#include "VerifySupport.h"
#include "session/Verify.h"

#ifndef VANTREL_PLANTED_FAULT
#error "this test runs on the build with the planted fault"
#endif

namespace vantrel::session {
namespace {

TEST(VerifyPlantedFault, ADoorLeftOpeningWhileTheCabinDrivesIsFoundByAShortestTrace) {
  for (const bool shortTimeouts : {true, false}) {
    VerifyOptions o;
    if (shortTimeouts) {
      o.timeouts = VerifyOptions::Timeouts::kAll;
      o.timeoutValue = 3;
    } else {
      o.depth = 12;  // the default timeouts: deep enough for it, and quick
    }
    o.threads = 4;
    o.always = {"!(doors2=ajar & floor!=2)"};
    ScenarioRunner runner;
    Verifier v(o);
    const VerifyResult r = v.Run(runner.simulator(), "");
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.complete, shortTimeouts);
    const PropertyResult* broken = testing::Property(r, "doors-at-cabin");
    ASSERT_TRUE(broken && broken->found);
    EXPECT_EQ(broken->steps, 4u);
    // The other built-ins hold; the user's own condition for it fails at the same moment.
    for (const char* holds : {"one-door-open", "cabin-in-shaft", "passengers-agree"})
      EXPECT_FALSE(testing::Property(r, holds)->found) << holds;
    EXPECT_EQ(testing::Property(r, o.always[0])->steps, 4u);

    // Replayed, the doors are at the cabin at every moment before the last one.
    std::uint32_t last = 0;
    testing::Replay(broken->trace, [&](const Simulator& sim, std::uint32_t step, bool afterStep) {
      if (!afterStep) return;
      last = step;
      const ShaftState& sh = sim.shaft();
      bool away = false;
      for (int f = 0; f < kFloorCount; ++f)
        away = away || (sh.doorOpening[f] != 0.0 && sh.floorCounter != f);
      EXPECT_EQ(away, step == 4) << "step " << step << "\n" << broken->trace;
    });
    EXPECT_EQ(last, 4u);
  }
}

// A built-in left unchecked is not reported and does not stop the search: the states past the
// doors left ajar are searched too, and the user's own condition still finds the moment.
TEST(VerifyPlantedFault, ABuiltinLeftUncheckedIsSearchedBeyond) {
  auto run = [](std::uint32_t builtins) {
    VerifyOptions o;
    o.timeouts = VerifyOptions::Timeouts::kAll;
    o.timeoutValue = 3;
    o.threads = 4;
    o.builtins = builtins;
    o.always = {"!(doors2=ajar & floor!=2)"};
    ScenarioRunner runner;
    Verifier v(o);
    return v.Run(runner.simulator(), "");
  };
  const VerifyResult all = run(0xF), without = run(0xE);
  ASSERT_TRUE(all.complete && without.complete);
  EXPECT_EQ(testing::Property(without, "doors-at-cabin"), nullptr);
  ASSERT_NE(testing::Property(without, "one-door-open"), nullptr);
  EXPECT_EQ(without.properties.size(), all.properties.size() - 1);
  EXPECT_GT(without.states, all.states);
  const PropertyResult* own = testing::Property(without, "!(doors2=ajar & floor!=2)");
  ASSERT_TRUE(own && own->found);
  EXPECT_EQ(own->steps, 4u);
  EXPECT_EQ(BuiltinInvariants().size(), 4u);
  EXPECT_EQ(BuiltinInvariants()[0], "doors-at-cabin");
}

}  // namespace
}  // namespace vantrel::session
