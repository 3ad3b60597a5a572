// Reading and writing the numbers of the dialogs' edit boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Decimal digits with optional surrounding blanks, 0..4294967295. No sign.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);
// An optional sign and decimal digits with optional surrounding blanks; any 64-bit value.
std::optional<std::int64_t> ParseInteger(std::string_view text);
// A finite real number: optional sign, digits with an optional point, optional exponent.
// Infinities, NaN, hexadecimal forms and values that overflow are refused.
std::optional<double> ParseReal(std::string_view text);
// The shortest of fixed and exponent form with up to 15 significant digits ("0.1", "1e+20").
std::string FormatReal(double value);

// The Auto timer's period for a pause in seconds: trunc(pause x 1000) ms, at least 10 ms (the
// platform's minimum, also for zero and negative pauses) and at most 2147483647 ms.
int TimerPeriodMs(double pauseSeconds);

}  // namespace vantrel
