// The eleven timeouts, in steps, each 3..10000, and the one table that names them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct Timeouts {
  static constexpr std::int32_t kMin = 3;
  static constexpr std::int32_t kMax = 10000;
  static constexpr std::size_t kCount = 11;

  std::int32_t TInactive = 300;
  std::int32_t TDoorsTimeout = 76;
  std::int32_t TDoors = 20;
  std::int32_t TWaitTimeout = 40;
  std::int32_t TAfterRest = 20;
  std::int32_t TStarting = 15;
  std::int32_t TUp = 51;
  std::int32_t TUpBraking = 14;
  std::int32_t TDown = 61;
  std::int32_t TDownBraking = 23;
  std::int32_t THuman = 25;

  // Access by the index of the timeout in kTimeoutFields.
  static std::optional<std::size_t> IndexOf(std::string_view name);
  std::int32_t& At(std::size_t index);
  std::int32_t At(std::size_t index) const;

  static bool InRange(std::int64_t value) { return value >= kMin && value <= kMax; }
  // Sets one timeout; refuses a value outside 3..10000 (returns the reason) and keeps the old.
  std::optional<std::string> Set(std::size_t index, std::int64_t value);

  bool operator==(const Timeouts&) const = default;
};

// One timeout: its name (in the runner's scenarios and in messages), its member, and the id of
// its edit box in the "Timeouts tuning" dialog template. The order is the dialog's exchange
// order and the order of every loop over the timeouts.
struct TimeoutField {
  std::string_view name;
  std::int32_t Timeouts::*member;
  int controlId;
};

inline constexpr std::array<TimeoutField, Timeouts::kCount> kTimeoutFields = {{
    {"TInactive", &Timeouts::TInactive, 1033},
    {"TDoorsTimeout", &Timeouts::TDoorsTimeout, 1034},
    {"TDoors", &Timeouts::TDoors, 1031},
    {"TWaitTimeout", &Timeouts::TWaitTimeout, 1037},
    {"TAfterRest", &Timeouts::TAfterRest, 1043},
    {"TStarting", &Timeouts::TStarting, 1038},
    {"TUp", &Timeouts::TUp, 1036},
    {"TUpBraking", &Timeouts::TUpBraking, 1032},
    {"TDown", &Timeouts::TDown, 1039},
    {"TDownBraking", &Timeouts::TDownBraking, 1040},
    {"THuman", &Timeouts::THuman, 1041},
}};

// The edit box id of the named timeout; for the dialog template's id list.
constexpr int TimeoutControlId(std::string_view name) {
  for (const TimeoutField& f : kTimeoutFields)
    if (f.name == name) return f.controlId;
  return -1;
}

inline std::int32_t& Timeouts::At(std::size_t index) { return this->*kTimeoutFields[index].member; }
inline std::int32_t Timeouts::At(std::size_t index) const {
  return this->*kTimeoutFields[index].member;
}

}  // namespace vantrel
