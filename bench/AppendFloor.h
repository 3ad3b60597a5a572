// The floors the protocol's writing is measured against: the same bytes appended step by step
// with memcpy, with no formatting, into a growing buffer (which pays for its fresh pages as the
// protocol does), and into memory already faulted in (the copy alone).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BusyModel.h"
#include "bench/BenchTable.h"
#include "protocol/ByteBuffer.h"

namespace vantrel::bench {

// The busy model's own lines, step after step, until there are at least this many bytes.
inline std::string BusyBytes(std::size_t bytes) {
  BusyModel m(true);
  std::string source;
  while (source.size() < bytes) {
    m.Step();
    source.append(m.sim.protocol().Bytes());
    m.sim.ClearProtocol();
  }
  return source;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The logged busy step from a fresh model against the faulted-in floor, for a protocol of at
// least `lines` lines: each run times the steps (the model's store set up by `setup` first,
// untimed), then the copy of the same bytes in the same slices into memory faulted in
// beforehand, then the same steps of a fresh model with logging off (what no formatting or
// store can go below); the figures are the medians of the runs, taken in turns.
struct FloorFigures {
  std::uint32_t steps = 0;
  std::size_t bytes = 0;
  double step = 0;      // seconds for the steps
  double floor = 0;     // seconds for the copy
  double unlogged = 0;  // seconds for the same steps unlogged
};

template <class Setup>
FloorFigures StepsAgainstFaultedFloor(std::size_t lines, int runs, Setup setup) {
  // The steps that make that many lines, and where each step's lines end.
  std::vector<std::size_t> ends;
  std::string source;
  {
    BusyModel m(true);
    std::size_t seen = 0;
    while (seen < lines) {
      const std::size_t from = m.sim.protocol().Size();
      m.Step();
      const std::string_view added = m.sim.protocol().Bytes().substr(from);
      seen += static_cast<std::size_t>(std::count(added.begin(), added.end(), '\n'));
      ends.push_back(m.sim.protocol().Size());
    }
    source.assign(m.sim.protocol().Bytes());
  }
  std::vector<char> sink(source.size(), 1);  // written once, so every page is there
  std::vector<double> steps, floors, unlogged;
  // Seconds for the steps of a fresh model, its store set up first (untimed).
  auto timeSteps = [&](bool logging) {
    BusyModel m(logging);
    setup(m);
    const auto n = static_cast<std::uint32_t>(ends.size());
    const auto t0 = Clock::now();
    for (std::uint32_t i = 0; i < n; ++i) m.Step();
    const double seconds = Seconds(t0, Clock::now());
    if (logging && m.sim.protocol().Bytes() != source) std::abort();  // the same bytes, every run
    return seconds;
  };
  auto copy = [&] {
    std::size_t from = 0;
    for (std::size_t end : ends) {
      std::memcpy(sink.data() + from, source.data() + from, end - from);
      from = end;
    }
  };
  for (int r = 0; r < runs; ++r) {
    steps.push_back(timeSteps(true));
    // The copy, once untimed and then timed: whatever the store's own threads left in the
    // caches (a file store fills megabytes of pages ahead), a protocol small enough to stay in
    // them is copied from and to the caches, the floor of its steps.
    copy();
    const auto t0 = Clock::now();
    copy();
    floors.push_back(Seconds(t0, Clock::now()));
    if (std::memcmp(sink.data(), source.data(), source.size()) != 0) std::abort();
    unlogged.push_back(timeSteps(false));
  }
  return {static_cast<std::uint32_t>(ends.size()), source.size(), Median(steps), Median(floors),
          Median(unlogged)};
}

// Seconds to append the bytes of a logged busy run to a ByteBuffer in the slices `ends` gives
// (where each step's lines ended), as memcpy alone would.
inline double TimeFloor(const std::vector<std::size_t>& ends) {
  // The source: the busy model's own lines, step after step, until there are as many bytes.
  const std::string source = BusyBytes(ends.back());
  ByteBuffer sink;
  auto t0 = Clock::now();
  std::size_t from = 0;
  for (std::size_t end : ends) {
    sink.append(source.data() + from, end - from);
    from = end;
  }
  auto t1 = Clock::now();
  if (sink.size() != ends.back()) std::abort();
  return Seconds(t0, t1);
}

}  // namespace vantrel::bench
