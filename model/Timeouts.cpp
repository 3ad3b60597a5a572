/*
 * Gives access to the timeouts by index and name, and sets them within their range. Names and At
 * must list the fields in the same order, because Set uses one index for both.
 */
#include "model/Timeouts.h"

namespace vantrel {

const std::array<std::string_view, Timeouts::kCount>& Timeouts::Names() {
  static const std::array<std::string_view, kCount> names = {
      "TInactive", "TDoorsTimeout", "TDoors", "TWaitTimeout", "TAfterRest", "TStarting",
      "TUp",       "TUpBraking",    "TDown",  "TDownBraking", "THuman"};
  return names;
}

std::optional<std::size_t> Timeouts::IndexOf(std::string_view name) {
  const auto& names = Names();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// Does no range check: the index must be below kCount, as Set ensures before calling.
std::int32_t& Timeouts::At(std::size_t index) {
  std::int32_t* fields[kCount] = {&TInactive,  &TDoorsTimeout, &TDoors, &TWaitTimeout,
                                  &TAfterRest, &TStarting,     &TUp,    &TUpBraking,
                                  &TDown,      &TDownBraking,  &THuman};
  return *fields[index];
}

std::int32_t Timeouts::At(std::size_t index) const {
  return const_cast<Timeouts*>(this)->At(index);
}

std::optional<std::string> Timeouts::Set(std::size_t index, std::int64_t value) {
  if (index >= kCount) return std::string("no such timeout");
  // Checked at 64 bits, before the cast: 4294967299 is refused and does not wrap to 3.
  if (!InRange(value))
    return std::string(Names()[index]) + " must be between 3 and 10000, not " +
           std::to_string(value);
  At(index) = static_cast<std::int32_t>(value);
  return std::nullopt;
}

}  // namespace vantrel
