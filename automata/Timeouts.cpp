/*
 * Finds a timeout's index by exact name and sets one by index after checking it.
 */
#include "automata/Timeouts.h"

namespace vantrel {

std::optional<std::size_t> Timeouts::IndexOf(std::string_view name) {
  for (std::size_t i = 0; i < kTimeoutFields.size(); ++i)
    if (kTimeoutFields[i].name == name) return i;
  return std::nullopt;
}

std::optional<std::string> Timeouts::Set(std::size_t index, std::int64_t value) {
  if (index >= kCount) return std::string("no such timeout");
  // Checked while still 64 bits wide: 4294967299 is refused here, where narrowing first would
  // store 3.
  if (!InRange(value))
    return std::string(kTimeoutFields[index].name) + " must be between 3 and 10000, not " +
           std::to_string(value);
  At(index) = static_cast<std::int32_t>(value);
  return std::nullopt;
}

}  // namespace vantrel
