// Sources of random integers 0..32767 for the random arrivals.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

// Where a source stands: its generator's state and its place in the values queued for it.
// Restoring it makes the source return the same values again. A queue is kept as positions,
// so taking a state copies no values however many are queued.
struct RandomState {
  std::uint32_t generator = 0;
  std::size_t used = 0;    // queued values already returned
  std::size_t queued = 0;  // values queued so far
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
  std::uint32_t generator() const { return state_; }
  int Next() override {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }
  RandomState Save() const override { return {state_, 0, 0}; }
  void Load(const RandomState& state) override { state_ = state.generator; }

 private:
  std::uint32_t state_;
};

// Returns queued values first, then falls back to its own generator; for reproducible runs.
//
// Every value queued stays in one array, so that a state saved earlier or later can be loaded
// again: its positions name the values it had queued. Queueing at an earlier state (a replay
// of a history) finds its values already in place and only moves the end over them; values
// that differ replace what lay beyond the end (a later history that was cut off).
class ScriptedRandom : public RandomSource {
 public:
  void Queue(int value) { Queue(std::vector<int>{value}); }
  void Queue(const std::vector<int>& values) {
    const bool inPlace = values_.size() - end_ >= values.size() &&
                         std::equal(values.begin(), values.end(), values_.begin() + end_);
    if (!inPlace) {
      values_.resize(end_);
      values_.insert(values_.end(), values.begin(), values.end());
    }
    end_ += values.size();
  }
  // Lets go of every value queued, as a source made anew.
  void Forget() {
    std::vector<int>().swap(values_);
    next_ = end_ = 0;
  }
  void Seed(std::uint32_t seed) { fallback_.Seed(seed); }
  std::uint32_t generator() const { return fallback_.generator(); }
  std::size_t Pending() const { return end_ - next_; }
  int Next() override { return next_ < end_ ? values_[next_++] : fallback_.Next(); }
  RandomState Save() const override { return {fallback_.generator(), next_, end_}; }
  void Load(const RandomState& state) override {
    fallback_.Load(state);
    end_ = std::min(state.queued, values_.size());
    next_ = std::min(state.used, end_);
  }
  // Memory held by the queued values.
  std::size_t HeapBytes() const { return values_.capacity() * sizeof(int); }

 private:
  std::vector<int> values_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  LcgRandom fallback_;
};

// A generator seeded from the current calendar time, as the program starts.
std::uint32_t TimeSeed();

}  // namespace vantrel
