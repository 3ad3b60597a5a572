// Code page 1251 text: compile-time conversion of the program's own Russian messages from
// readable UTF-8 source, and run-time conversion of outside text (names, the Log window) by the
// system (platform/CharsetConverter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// A message in code page 1251 with up to four placeholders (%d, %u, %s) cut out of it.
// segEnd[i] is where literal segment i ends; placeholder i follows it. The message's bytes are
// followed by CR LF and zeros, kPadding in all, so that the protocol's writer copies its last
// segment and the line end together, in whole 32-byte blocks that may read past a segment's
// end but never past the array.
struct Fmt {
  static constexpr std::size_t kMaxBytes = 160;
  static constexpr std::size_t kPadding = 48;
  static constexpr std::size_t kMaxArgs = 4;
  char bytes[kMaxBytes + kPadding]{};
  std::uint16_t length = 0;
  std::uint8_t argCount = 0;
  std::uint16_t segEnd[kMaxArgs]{};
  char kind[kMaxArgs]{};

  constexpr std::string_view View() const { return {bytes, length}; }
};

namespace detail {
// Not constexpr: reaching it while a message is converted at compile time is a compile error.
inline void Fail(const char*) {}
}  // namespace detail

// Converts a UTF-8 literal holding ASCII and Russian letters to code page 1251 and records
// its placeholders. Anything else does not compile.
template <std::size_t N>
consteval Fmt MakeFmt(const char (&utf8)[N]) {
  Fmt f;
  std::size_t out = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0 && i + 2 < N) {
      cp = static_cast<char32_t>(((c & 0x1F) << 6) |
                                 (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      detail::Fail("only two-byte UTF-8 sequences are used");
    }
    if (cp == '%') {
      char k = i + 1 < N ? utf8[i] : '\0';
      if (k != 'd' && k != 'u' && k != 's') detail::Fail("bad placeholder");
      if (f.argCount == Fmt::kMaxArgs) detail::Fail("too many placeholders");
      f.segEnd[f.argCount] = static_cast<std::uint16_t>(out);
      f.kind[f.argCount] = k;
      ++f.argCount;
      ++i;
      continue;
    }
    unsigned char b = 0;
    if (cp < 0x80)
      b = static_cast<unsigned char>(cp);
    else if (cp >= 0x410 && cp <= 0x44F)
      b = static_cast<unsigned char>(0xC0 + (cp - 0x410));
    else if (cp == 0x401)
      b = 0xA8;  // Ё
    else if (cp == 0x451)
      b = 0xB8;  // ё
    else
      detail::Fail("not a Russian letter");
    if (out >= Fmt::kMaxBytes) detail::Fail("message too long");
    f.bytes[out++] = static_cast<char>(b);
  }
  f.length = static_cast<std::uint16_t>(out);
  f.bytes[out] = '\r';
  f.bytes[out + 1] = '\n';
  return f;
}

// Outside text to code page 1251; characters it cannot hold become '?'. Invalid UTF-8 is
// reported by returning false.
bool Utf8ToCp1251(std::string_view utf8, std::string& out);
// Code page 1251 bytes to UTF-8 (every byte has a meaning except 0x98, shown as '?').
std::string Cp1251ToUtf8(std::string_view bytes);
// The same, appended to `out`.
void AppendCp1251AsUtf8(std::string_view bytes, std::string& out);
// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace vantrel
