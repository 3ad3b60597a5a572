// Random scenarios with moves in time: a scenario with goto commands shows exactly what the
// same scenario shows with its history cut where each goto leads, and going back and then
// forward to the latest step shows the uninterrupted run. The seed is printed;
// VANTREL_PROPERTY_SEED repeats a run, VANTREL_PROPERTY_SCENARIOS and VANTREL_PROPERTY_STEPS set
// its size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "ScenarioOutcome.h"

namespace vantrel {
namespace {

using testing::RunScenario;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The meaning of goto, kept as plainly as possible: the scenario's lines since the last reset
// with the time each starts at; a goto only moves the current time, and the next command that
// changes the model drops everything after it.
//
// A passenger cancelled or refused at a past moment changes nothing there: he is left out, and
// the session keeps its later steps. Whether the session still stands in the past depends on
// whether the commands since the goto changed anything, which only a call, a cabin box or a
// switch may not; until one that surely does, such passengers are not made.
class CutHistory {
 public:
  // A command that surely changes the model: a step, a passenger let in, rand, clear.
  void Command(const std::string& line, std::uint64_t steps = 0) {
    Cut();
    entries_.push_back({line, steps, current_});
    current_ += steps;
    at_ = At::kLatest;
    longer_ = Longer::kNo;
  }
  // A call, a cabin box, writelog or live: it may find the model already so, and then neither
  // changes it nor cuts the session's history.
  void MayChangeNothing(const std::string& line) {
    Cut();
    entries_.push_back({line, 0, current_});
    if (at_ != At::kLatest) {
      at_ = At::kUnsure;
      longer_ = Longer::kMaybe;
    }
  }
  // human-cancel, or a passenger the model refuses: made and recorded at the latest moment,
  // nothing at a past one. Returns false when it is not known which of the two it would meet.
  bool ChangesNothingInThePast(const std::string& line) {
    switch (at_) {
      case At::kLatest:
        Cut();
        entries_.push_back({line, 0, current_});
        return true;
      case At::kPast:
        // Left out; the history is cut here still, as the check before the run takes it.
        Cut();
        longer_ = Longer::kYes;
        return true;
      case At::kUnsure:
        return false;
    }
    return false;
  }
  void Reset() {
    Cut();
    for (const Entry& e : entries_) earlier_ += e.line + "\n";
    earlier_ += "reset\n";
    entries_.clear();
    current_ = 1;
    at_ = At::kLatest;
    longer_ = Longer::kNo;
  }
  void Goto(std::uint64_t k) {
    current_ = k;
    if (k < Latest())
      at_ = At::kPast;
    else
      at_ = longer_ == Longer::kNo    ? At::kLatest
            : longer_ == Longer::kYes ? At::kPast
                                      : At::kUnsure;
  }
  std::uint64_t Latest() const {
    return entries_.empty() ? 1 : entries_.back().start + entries_.back().steps;
  }
  std::uint64_t Current() const { return current_; }
  // The scenario without its gotos, cut where the last one leads.
  std::string Text() {
    Cut();
    std::string out = earlier_;
    for (const Entry& e : entries_) out += e.line + "\n";
    return out;
  }

 private:
  struct Entry {
    std::string line;
    std::uint64_t steps;  // 0: not a step
    std::uint64_t start;  // the time the command is made at
  };
  // Keeps the commands made up to the current time, the steps from it on excluded.
  void Cut() {
    std::size_t keep = 0;
    for (; keep < entries_.size(); ++keep) {
      Entry& e = entries_[keep];
      if (e.steps == 0) {
        if (e.start > current_) break;
        continue;
      }
      if (e.start >= current_) break;
      if (e.start + e.steps > current_) {
        e.steps = current_ - e.start;
        e.line = "step " + std::to_string(e.steps);
        ++keep;
        break;
      }
    }
    entries_.resize(keep);
  }

  // Where the session's moment shown stands, and whether its history runs on past Latest().
  enum class At { kLatest, kPast, kUnsure };
  enum class Longer { kNo, kYes, kMaybe };

  std::vector<Entry> entries_;
  std::uint64_t current_ = 1;
  std::string earlier_;
  At at_ = At::kLatest;
  Longer longer_ = Longer::kNo;
};

TEST(Property, GotoShowsTheHistoryCutWhereItLeads) {
  const std::uint64_t scenarios = EnvNumber("VANTREL_PROPERTY_SCENARIOS", 40);
  const std::uint64_t maxSteps = EnvNumber("VANTREL_PROPERTY_STEPS", 3000);
  const std::uint64_t seed = EnvNumber("VANTREL_PROPERTY_SEED", std::random_device{}());
  std::cout << "property seed " << seed << " (VANTREL_PROPERTY_SEED=" << seed << " repeats it)\n";
  std::mt19937_64 gen(seed);
  auto pick = [&gen](std::uint64_t n) { return gen() % n; };
  const char* const names[] = {"Ann", "\"two words\"", "*", "Пётр", "\"#7\"", "a\"b"};
  // Checkpoints at every step, often, rarely; and a grid widened early.
  const session::CheckpointSpacing spacings[] = {{1, 1u << 20}, {13, 1u << 20}, {200, 1u << 20}, {},
                                                 {1, 16},       {7, 8},         {3, 2}};

  for (std::uint64_t sc = 0; sc < scenarios; ++sc) {
    SCOPED_TRACE("scenario " + std::to_string(sc) + " of seed " + std::to_string(seed));
    CutHistory cut;
    std::string withGotos, plain;
    auto add = [&](const std::string& line, std::uint64_t steps = 0) {
      withGotos += line + "\n";
      plain += line + "\n";
      cut.Command(line, steps);
    };
    auto addMayChangeNothing = [&](const std::string& line) {
      withGotos += line + "\n";
      plain += line + "\n";
      cut.MayChangeNothing(line);
    };
    auto addChangesNothingInThePast = [&](const std::string& line) {
      if (!cut.ChangesNothingInThePast(line)) return;
      withGotos += line + "\n";
      plain += line + "\n";
    };
    add("seed " + std::to_string(pick(100000)));
    if (pick(3) == 0) add("timeout TDoors " + std::to_string(3 + pick(40)));
    if (pick(2) == 0) add("live on");
    std::uint64_t steps = 0;
    bool moved = false;
    while (steps < maxSteps) {
      switch (pick(16)) {
        case 0:
        case 1:
        case 2:
        case 3: {
          const std::uint64_t n = pick(10) == 0 ? 1 + pick(maxSteps) : 1 + pick(300);
          add("step " + std::to_string(n), n);
          steps += n;
          break;
        }
        case 4:
          addMayChangeNothing(pick(2) ? "call up " + std::to_string(pick(4))
                                      : "call down " + std::to_string(1 + pick(4)));
          break;
        case 5:
          addMayChangeNothing("cabin " + std::to_string(pick(5)));
          break;
        case 6: {
          const std::uint64_t from = pick(5), to = pick(5), patience = pick(700);
          std::string line = std::string("human ") + names[pick(std::size(names))] + " " +
                             std::to_string(from) + " " + std::to_string(to) + " " +
                             std::to_string(patience);
          if (pick(2)) line += " " + std::to_string(cut.Current() + pick(30));
          // Never too late: he enters at the moment shown or after it.
          if (patience == 0 || from == to)
            addChangesNothingInThePast(line);
          else
            add(line);
          break;
        }
        case 7:
          if (pick(4))
            addChangesNothingInThePast("human-cancel");
          else
            add("rand " + std::to_string(pick(32768)));
          break;
        case 8:
          addMayChangeNothing(std::string("writelog ") + (pick(3) ? "on" : "off"));
          break;
        case 9:
          addMayChangeNothing(std::string("live ") + (pick(3) ? "on" : "off"));
          break;
        case 10:
          add("clear");
          break;
        case 11:
          if (pick(6) == 0) {
            withGotos += "reset\n";
            plain += "reset\n";
            cut.Reset();
          }
          break;
        default: {
          // Moves: one or a few in a row, anywhere in the history.
          for (std::uint64_t n = 1 + pick(3); n > 0; --n) {
            const std::uint64_t k = 1 + pick(cut.Latest());
            withGotos += "goto " + std::to_string(k) + "\n";
            cut.Goto(k);
            moved = true;
          }
          break;
        }
      }
    }
    const session::CheckpointSpacing spacing = spacings[pick(std::size(spacings))];
    SCOPED_TRACE("checkpoints every " + std::to_string(spacing.interval) + " steps, at most " +
                 std::to_string(spacing.maxCheckpoints));
    if (moved) {
      ASSERT_EQ(RunScenario(withGotos, spacing), RunScenario(cut.Text())) << "with gotos:\n"
                                                                          << withGotos << "cut:\n"
                                                                          << cut.Text();
    }
    // Back anywhere, then forward to the latest step: the run as if never interrupted.
    const testing::Outcome uninterrupted = RunScenario(plain);
    const std::string prefix = "{\"steps\":";
    ASSERT_EQ(uninterrupted.stats.rfind(prefix, 0), 0u);
    const std::uint64_t latest = std::stoull(uninterrupted.stats.substr(prefix.size()));
    const std::string there = plain + "goto " + std::to_string(1 + pick(latest)) + "\ngoto " +
                              std::to_string(latest) + "\n";
    ASSERT_EQ(RunScenario(there, spacing), uninterrupted) << there;
  }
}

}  // namespace
}  // namespace vantrel
