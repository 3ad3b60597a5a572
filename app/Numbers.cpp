/*
 * Turns edit-box text into numbers and back, without regard to locale. The parsers trim blanks,
 * check the form themselves and leave the range to from_chars, which must consume all the text; a
 * failure gives nullopt, never a partial value.
 */
#include "app/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// The whole of text as a decimal number of type Int; from_chars checks the range.
template <class Int>
std::optional<Int> WholeNumber(std::string_view text) {
  Int v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Without the end check "12x" would be read as 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  text = Trim(text);
  if (text.empty() || !IsDigit(text.front())) return std::nullopt;
  return WholeNumber<std::uint32_t>(text);
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  // from_chars takes a minus sign but not a plus sign; one sign at most.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // The minus stays in the text that is parsed, so the lowest 64-bit value still fits: "-5" is
  // checked as "5" but read whole. After a plus no second sign passes, so "+-5" is refused.
  const std::string_view digits =
      !plus && !text.empty() && text.front() == '-' ? text.substr(1) : text;
  if (digits.empty() || !IsDigit(digits.front())) return std::nullopt;
  return WholeNumber<std::int64_t>(text);
}

std::optional<double> ParseReal(std::string_view text) {
  text = Trim(text);
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  // Check the shape first: from_chars alone would take "inf", "nan" and a leading '+'.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && IsDigit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && IsDigit(body[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." does not.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < body.size() && IsDigit(body[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string FormatReal(double value) {
  char buf[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". A value read back may
  // therefore differ in its last bits.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

int TimerPeriodMs(double pauseSeconds) {
  constexpr int kMinimum = 10;
  constexpr double kMaximum = 2147483647.0;
  // The limits are compared as doubles before the cast, because converting an out-of-range double
  // to int is undefined. 0.0129 s gives 12 ms, 0.004 s gives 10.
  const double ms = std::trunc(pauseSeconds * 1000.0);
  if (!(ms >= kMinimum)) return kMinimum;  // also NaN
  if (ms > kMaximum) return static_cast<int>(kMaximum);
  return static_cast<int>(ms);
}

}  // namespace vantrel
