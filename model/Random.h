// Sources of random integers 0..32767 for the random arrivals.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace vantrel {

// Where a source stands: its generator's state and the values it still has queued. Restoring
// it makes the source return the same values again.
struct RandomState {
  std::uint32_t generator = 0;
  std::vector<int> queued;
  bool operator==(const RandomState&) const = default;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual int Next() = 0;  // 0..32767
  virtual RandomState Save() const = 0;
  virtual void Load(const RandomState& state) = 0;
};

// The classic linear congruential generator of the C runtime's rand().
class LcgRandom : public RandomSource {
 public:
  explicit LcgRandom(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  int Next() override {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }
  RandomState Save() const override { return {state_, {}}; }
  void Load(const RandomState& state) override { state_ = state.generator; }

 private:
  std::uint32_t state_;
};

// Returns queued values first, then falls back to its own generator; for reproducible runs.
class ScriptedRandom : public RandomSource {
 public:
  void Queue(int value) { queued_.push_back(value); }
  void Seed(std::uint32_t seed) { fallback_.Seed(seed); }
  std::size_t Pending() const { return queued_.size(); }
  int Next() override {
    if (queued_.empty()) return fallback_.Next();
    int v = queued_.front();
    queued_.pop_front();
    return v;
  }
  RandomState Save() const override {
    RandomState s = fallback_.Save();
    s.queued.assign(queued_.begin(), queued_.end());
    return s;
  }
  void Load(const RandomState& state) override {
    fallback_.Load(state);
    queued_.assign(state.queued.begin(), state.queued.end());
  }

 private:
  std::deque<int> queued_;
  LcgRandom fallback_;
};

// A generator seeded from the current calendar time, as the program starts.
std::uint32_t TimeSeed();

}  // namespace vantrel
