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

// One timeout: its name (in the runner's scenarios and in messages) and its member. The order is
// the order of every loop over the timeouts, the Timeouts dialog's exchange among them.
struct TimeoutField {
  std::string_view name;
  std::int32_t Timeouts::*member;
};

inline constexpr std::array<TimeoutField, Timeouts::kCount> kTimeoutFields = {{
    {"TInactive", &Timeouts::TInactive},
    {"TDoorsTimeout", &Timeouts::TDoorsTimeout},
    {"TDoors", &Timeouts::TDoors},
    {"TWaitTimeout", &Timeouts::TWaitTimeout},
    {"TAfterRest", &Timeouts::TAfterRest},
    {"TStarting", &Timeouts::TStarting},
    {"TUp", &Timeouts::TUp},
    {"TUpBraking", &Timeouts::TUpBraking},
    {"TDown", &Timeouts::TDown},
    {"TDownBraking", &Timeouts::TDownBraking},
    {"THuman", &Timeouts::THuman},
}};

inline std::int32_t& Timeouts::At(std::size_t index) { return this->*kTimeoutFields[index].member; }
inline std::int32_t Timeouts::At(std::size_t index) const {
  return this->*kTimeoutFields[index].member;
}

}  // namespace vantrel
