// Reading and writing the boxes' numbers, and the Auto timer's period.
#include "app/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel {
namespace {

TEST(Numbers, ParseUnsignedTakesTheWhole32BitRangeAndNothingElse) {
  // An empty value means that the text is refused. Blanks are dropped at the ends but not between
  // digits, and a sign is refused even when it is a plus. 4294967296 is one more than 32 bits can
  // hold and must not wrap to 0.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"0", 0u},          {"1", 1u},           {" 42 ", 42u}, {"4294967295", 4294967295u},
      {"4294967296", {}}, {"99999999999", {}}, {"", {}},      {"   ", {}},
      {"-1", {}},         {"+1", {}},          {"1.5", {}},   {"12a", {}},
      {"0x10", {}},       {"1 2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUnsigned(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, ParseIntegerTakesASignAndRefusesOverflow) {
  EXPECT_EQ(ParseInteger("-7"), -7);
  EXPECT_EQ(ParseInteger("+10000"), 10000);
  EXPECT_EQ(ParseInteger("00003"), 3);
  EXPECT_EQ(ParseInteger("-"), std::nullopt);
  EXPECT_EQ(ParseInteger(""), std::nullopt);
  // A number of 23 digits is refused, neither cut to the largest value nor wrapped.
  EXPECT_EQ(ParseInteger("99999999999999999999999"), std::nullopt);
}

TEST(Numbers, ParseIntegerTakesEvery64BitValueAndNothingBeyond) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The cases sit around the last digit, where overflow is decided: after 922337203685477580 a
  // positive number may end in 7 at most, a negative one in 8. The smallest value therefore cannot
  // be read as a positive number and then negated. 18446744073709551616 is 2 to the power 64,
  // which would wrap to 0.
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"9223372036854775807", kMax},
      {"+9223372036854775807", kMax},
      {"9223372036854775800", kMax - 7},
      {"9223372036854775803", kMax - 4},
      {"9223372036854775799", kMax - 8},
      {"-9223372036854775808", kMin},
      {" -9223372036854775807\t", kMin + 1},
      {"-9223372036854775800", kMin + 8},
      {"9223372036854775808", {}},
      {"-9223372036854775809", {}},
      {"18446744073709551616", {}},
      {"-0", 0},
      {"+-5", {}},
      {"-+5", {}},
      {"--5", {}},
      {"+", {}},
      {"- 5", {}},
      {"5-", {}},
      {"1 2", {}},
      {"0x10", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, ParseRealTakesFiniteDecimalNumbersOnly) {
  // Digits may be missing on one side of the point but not on both, and an exponent needs digits
  // of its own. 1e999 is well formed but too large for a double, so it is refused like a written
  // infinity.
  struct Case {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0.1", 0.1},  {"2.5", 2.5},    {" 3 ", 3.0},   {".5", 0.5}, {"5.", 5.0}, {"-0.25", -0.25},
      {"+1", 1.0},   {"1e3", 1000.0}, {"1E-2", 0.01}, {"0", 0.0},  {"", {}},    {".", {}},
      {"e5", {}},    {"1e", {}},      {"1e+", {}},    {"inf", {}}, {"nan", {}}, {"Infinity", {}},
      {"1e999", {}}, {"0x1p3", {}},   {"1,5", {}},    {"--1", {}}, {"abc", {}}, {"1.2.3", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseReal(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, FormatRealIsTheShortestFormWithFifteenDigits) {
  // Fifteen significant digits hide the binary rounding of 0.1, which seventeen would show as
  // 0.10000000000000001. Trailing zeros are dropped, and very large or small values switch to an
  // exponent.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {2.5, "2.5"},
      {0.3, "0.3"},
      {1.0, "1"},
      {0.0, "0"},
      {-0.5, "-0.5"},
      {1e20, "1e+20"},
      {0.000001, "1e-06"},
      {123456789012345.0, "123456789012345"},
      {1.0 / 3.0, "0.333333333333333"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.value;
  // Read back, a written pause is the same number for every value the box can show.
  EXPECT_EQ(ParseReal(FormatReal(0.1)), 0.1);
}

TEST(Numbers, TimerPeriodTruncatesAndKeepsToThePlatformsLimits) {
  // The fraction is cut off, not rounded: 0.0109 s is 10.9 ms and gives 10. 3000000 s would be
  // 3000000000 ms, more than an int holds, and gives the upper limit. The limits have to be
  // applied while the value is still a double, because converting 1e300 to int is undefined.
  struct Case {
    double pause;
    int ms;
  } cases[] = {
      {0.1, 100},
      {0.3, 300},
      {2.5, 2500},
      {0.011, 11},
      {0.0109, 10},
      {0.0099, 10},
      {0.0005, 10},
      {0.0, 10},
      {-1.0, 10},
      {-1e300, 10},
      {2147483.0, 2147483000},
      {3000000.0, 2147483647},
      {1e10, 2147483647},
      {1e300, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(TimerPeriodMs(c.pause), c.ms) << c.pause;
}

}  // namespace
}  // namespace vantrel
