// The floors the protocol's writing is measured against: the same bytes appended step by step
// with memcpy, with no formatting, into a growing buffer (which pays for its fresh pages as the
// protocol does), and into memory already faulted in (the copy alone).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Seconds to copy the same slices into memory whose pages are all faulted in beforehand.
inline double TimeFaultedFloor(const std::vector<std::size_t>& ends) {
  const std::string source = BusyBytes(ends.back());
  std::vector<char> sink(ends.back(), 1);  // written once, so every page is there
  auto t0 = Clock::now();
  std::size_t from = 0;
  for (std::size_t end : ends) {
    std::memcpy(sink.data() + from, source.data() + from, end - from);
    from = end;
  }
  auto t1 = Clock::now();
  if (std::memcmp(sink.data(), source.data(), ends.back()) != 0) std::abort();
  return Seconds(t0, t1);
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
