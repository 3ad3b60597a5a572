// The "Timeouts tuning" dialog's edit boxes: the control id of each timeout's box. One row a
// timeout, in the order of kTimeoutFields (automata/Timeouts.h), which the dialog reads them in.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "automata/Timeouts.h"

namespace vantrel::res {

struct TimeoutBox {
  std::string_view name;
  int controlId;
};

inline constexpr std::array<TimeoutBox, Timeouts::kCount> kTimeoutBoxes = {{
    {"TInactive", 1033},
    {"TDoorsTimeout", 1034},
    {"TDoors", 1031},
    {"TWaitTimeout", 1037},
    {"TAfterRest", 1043},
    {"TStarting", 1038},
    {"TUp", 1036},
    {"TUpBraking", 1032},
    {"TDown", 1039},
    {"TDownBraking", 1040},
    {"THuman", 1041},
}};

// The box of the named timeout, or -1 for a name that is none.
constexpr int TimeoutControlId(std::string_view name) {
  for (const TimeoutBox& box : kTimeoutBoxes)
    if (box.name == name) return box.controlId;
  return -1;
}

// The box of the timeout at `index` in kTimeoutFields.
constexpr int TimeoutControlId(std::size_t index) { return kTimeoutBoxes[index].controlId; }

// Row i names the timeout i of kTimeoutFields.
constexpr bool BoxesFollowTheTimeouts() {
  for (std::size_t i = 0; i < Timeouts::kCount; ++i)
    if (kTimeoutBoxes[i].name != kTimeoutFields[i].name) return false;
  return true;
}
static_assert(BoxesFollowTheTimeouts(), "kTimeoutBoxes must list the timeouts as kTimeoutFields");

}  // namespace vantrel::res
