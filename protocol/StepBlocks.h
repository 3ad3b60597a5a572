// A protocol text as blocks of steps, found by its step markers: each block runs from a step's
// begin marker line to the next begin marker line. Two protocols are aligned step by step by
// these blocks, and a view shows them side by side by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

struct StepBlock {
  std::uint32_t step = 0;
  std::size_t begin = 0;  // the block's first byte (a line start)
  std::size_t end = 0;    // one past its last byte: the next block's begin, or the text's end
};

// The start of the first begin marker line that starts at or after `from`; nothing when there
// is none. `from` need not be a line start: a line that began before it is not looked at.
std::optional<std::size_t> NextBeginMarker(std::string_view text, std::size_t from);

// The start of the last begin marker line that starts before `before`; nothing when there is
// none.
std::optional<std::size_t> LastBeginMarkerBefore(std::string_view text, std::size_t before);

// The blocks of a text in order. Text before the first begin marker (left by a Clear within a
// step, or written with no step since) is a block of its own: it belongs to the step of its
// first marker line when that is an end marker, to the step before a begin marker, and to
// `unmarkedStep` (the step the run stands at) when the text holds no marker at all.
class StepBlocks {
 public:
  // Walks from `from`, which must be 0 or the start of a begin marker line.
  StepBlocks(std::string_view text, std::size_t from, std::uint32_t unmarkedStep);
  // The next block; false at the text's end.
  bool Next(StepBlock& block);

 private:
  std::string_view text_;
  std::size_t at_;
  std::uint32_t unmarkedStep_;
};

// The step of the block that starts at `begin` of `text` (see StepBlocks).
std::uint32_t StepOfBlockAt(std::string_view text, std::size_t begin, std::size_t end,
                            std::uint32_t unmarkedStep);

// The number of line ends ('\n') in `text`: a line's number is one more than those before it.
std::uint64_t CountLineEnds(std::string_view text);

}  // namespace vantrel
