// The lift's height and the number of people waiting, one sample per step, for the last
// kCapacity steps. Fixed storage: recording a step never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::insight {

struct StepSample {
  std::uint32_t step;     // model time after the step
  double floor;           // cabin height in floors, 0 (bottom) to 4 (top)
  std::uint32_t waiting;  // passengers standing in the floor queues
};

class SampleRing {
 public:
  static constexpr std::size_t kCapacity = 2000;

  void Push(const StepSample& s) {
    items_[(first_ + size_) % kCapacity] = s;
    if (size_ < kCapacity)
      ++size_;
    else
      first_ = (first_ + 1) % kCapacity;
    ++pushed_;
  }
  void Clear() {
    first_ = size_ = 0;
    ++pushed_;
  }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // i = 0 is the oldest sample kept.
  const StepSample& At(std::size_t i) const { return items_[(first_ + i) % kCapacity]; }
  const StepSample& Newest() const { return At(size_ - 1); }
  // Changes with every push or clear, so a view can tell it has something new.
  std::uint64_t Version() const { return pushed_; }

 private:
  std::array<StepSample, kCapacity> items_{};
  std::size_t first_ = 0;
  std::size_t size_ = 0;
  std::uint64_t pushed_ = 0;
};

}  // namespace vantrel::insight
