// The floor the protocol's writing is measured against: the same bytes appended step by step
// with memcpy into a growing buffer, with no formatting.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "BusyModel.h"
#include "bench/BenchTable.h"
#include "protocol/ByteBuffer.h"

namespace vantrel::bench {

// Seconds to append the bytes of a logged busy run to a ByteBuffer in the slices `ends` gives
// (where each step's lines ended), as memcpy alone would.
inline double TimeFloor(const std::vector<std::size_t>& ends) {
  // The source: the busy model's own lines, step after step, until there are as many bytes.
  BusyModel m(true);
  std::string source;
  while (source.size() < ends.back()) {
    m.Step();
    source.append(m.sim.protocol().Bytes());
    m.sim.ClearProtocol();
  }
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
