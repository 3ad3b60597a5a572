/*
 * Turns two environment variables into StoreSettings, works out the free space to leave, and
 * formats sizes as text. StoreSettingsFromEnvironment picks the place first, then hands the keep
 * value to ParseKeepFree; KeepFreeBytes applies the result once the file system's size is known.
 * The parsers write their output only on success, so a refused value leaves the defaults in force.
 */
#include "protocol/Store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vantrel {

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Takes digits, then optionally k, m, g or t, alone or followed by b or ib, in either case: "2GiB"
// gives 2 << 30 = 2147483648.
bool ParseSize(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(s[i] - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (i == 0) return false;
  std::string suffix;
  for (char c : s.substr(i)) suffix.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  unsigned shift = 0;
  if (!suffix.empty()) {
    static const char kLetters[] = "kmgt";
    const char* at = std::strchr(kLetters, suffix[0]);
    // strchr also finds the terminating zero, so a zero byte as suffix has to be refused
    // separately.
    if (!at || *at == '\0') return false;
    shift = 10 * static_cast<unsigned>(at - kLetters + 1);
    const std::string_view unit = std::string_view(suffix).substr(1);
    if (!unit.empty() && unit != "b" && unit != "ib") return false;
  }
  // Refuses a value whose high bits the shift would drop.
  if (shift && v > (UINT64_MAX >> shift)) return false;
  out = v << shift;
  return true;
}

}  // namespace

bool ParseKeepFree(const std::string& text, StoreSettings& settings) {
  std::string_view s = text;
  if (!s.empty() && s.back() == '%') {
    s.remove_suffix(1);
    std::uint64_t percent = 0;
    // ParseSize alone would let a unit through, as in "5k%", so only digits are allowed here.
    if (!ParseSize(s, percent) || s.find_first_not_of("0123456789") != std::string_view::npos ||
        percent > 100)
      return false;
    settings.keepShare = static_cast<double>(percent) / 100.0;
    // Clearing the other field matters because KeepFreeBytes looks at keepBytes first.
    settings.keepBytes.reset();
    return true;
  }
  std::uint64_t bytes = 0;
  if (!ParseSize(s, bytes)) return false;
  settings.keepBytes = bytes;
  settings.keepShare.reset();
  return true;
}

StoreSettings StoreSettingsFromEnvironment(std::string* error) {
  StoreSettings s;
  const char* dir = std::getenv("VANTREL_STORE_DIR");
  if (dir && std::string_view(dir) == "memory") {
    s.inMemory = true;
  } else if (dir && *dir) {
    s.folder = dir;
  } else {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is passed over and HOME is tried instead.
    if (cache && *cache == '/') {
      s.folder = std::string(cache) + "/vantrel";
    } else {
      const char* home = std::getenv("HOME");
      if (home && *home) {
        s.folder = std::string(home) + "/.cache/vantrel";
      } else {
        s.folder.clear();
        s.inMemory = true;
        if (error) *error = "neither XDG_CACHE_HOME nor HOME is set, so there is no cache folder";
      }
    }
  }
  const char* keep = std::getenv("VANTREL_STORE_KEEP");
  // An empty value counts as unset, while "0" parses and sets keepBytes to 0, which differs from
  // leaving it empty.
  if (keep && *keep && !ParseKeepFree(keep, s)) {
    if (error)
      *error = "VANTREL_STORE_KEEP=\"" + std::string(keep) +
               "\" is not a size (such as 2G) or a percentage (such as 5%)";
  }
  return s;
}

std::uint64_t KeepFreeBytes(const StoreSettings& settings, std::uint64_t total) {
  if (settings.keepBytes) return *settings.keepBytes;
  if (settings.keepShare)
    return static_cast<std::uint64_t>(std::floor(static_cast<double>(total) * *settings.keepShare));
  // The two limits meet at 20 GiB: a 10 GiB file system keeps 512 MiB, a 100 GiB one keeps 1 GiB.
  const std::uint64_t fivePercent = total / 20;
  return fivePercent < kGiB ? fivePercent : kGiB;
}

std::string HumanSize(std::uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Stopping at unit 4 keeps the index inside kUnits, so larger sizes stay in PiB.
  while (v >= 1024.0 && unit < 4) {
    v /= 1024.0;
    ++unit;
  }
  char text[32];
  // One decimal is shown only below 10: 1536 bytes give "1.5 KiB", 319488 give "312 KiB".
  std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, kUnits[unit]);
  return text;
}

}  // namespace vantrel
