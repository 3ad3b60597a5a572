// Finding the step a protocol line belongs to, from the step markers around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// The line that starts at byte `begin` of the text, without its line end.
std::string_view LineFrom(std::string_view text, std::size_t begin);

// The step number in a step marker line (without its line end), begin or end marker.
std::optional<std::uint32_t> StepOfBeginMarker(std::string_view line);
std::optional<std::uint32_t> StepOfEndMarker(std::string_view line);

// The step whose block holds the line at byte `offset` of the protocol text: the nearest begin
// marker at or above the line, else (the text was cleared within a step) the nearest end marker
// below it. Nothing when the text holds no marker on that side.
std::optional<std::uint32_t> StepOfOffset(std::string_view text, std::size_t offset);

}  // namespace vantrel
