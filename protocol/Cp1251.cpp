/*
 * Converts text between UTF-8 and code page 1251 and checks that UTF-8 is well formed. Towards
 * 1251, the whole text is validated first and then converted one sequence at a time, so a
 * character without an equivalent costs a single '?'. Back to UTF-8, bytes from 0x80 up are looked
 * up in a shared table filled on first use. ASCII is copied unchanged both ways.
 */
#include "protocol/Cp1251.h"

#include "platform/CharsetConverter.h"

namespace vantrel {
namespace {

using platform::CharsetConverter;

// Decodes one UTF-8 sequence starting at i; returns its length, or 0 when malformed.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
  if (len == 0 || i + len > s.size()) return 0;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // The smallest code point each length may carry, which refuses overlong forms: C0 80 passes the
  // loop but gives 0, below 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = SequenceLength(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool Utf8ToCp1251(std::string_view utf8, std::string& out) {
  // Cleared before the check, so a refused text leaves out empty; utf8 must not view out's own
  // bytes.
  out.clear();
  if (!IsValidUtf8(utf8)) return false;
  CharsetConverter cd("CP1251", "UTF-8");
  for (std::size_t i = 0; i < utf8.size();) {
    // Never 0 after the check above, so the loop always advances.
    std::size_t len = SequenceLength(utf8, i);
    if (len == 1) {
      out.push_back(utf8[i]);
    } else {
      char res[4];
      // No result and a result of several bytes both become '?', so each character gives exactly
      // one byte.
      const bool ok = cd.Convert(utf8.substr(i, len), res, sizeof res) == std::size_t{1};
      out.push_back(ok ? res[0] : '?');
    }
    i += len;
  }
  return true;
}

namespace {

// UTF-8 of each code page 1251 byte, built once with iconv; the one unassigned byte is '?'.
struct DecodeTable {
  char utf8[256][4];
  unsigned char length[256];
  DecodeTable() {
    CharsetConverter cd("UTF-8", "CP1251");
    for (int b = 0; b < 256; ++b) {
      const char in = static_cast<char>(b);
      if (b < 0x80) {
        utf8[b][0] = in;
        length[b] = 1;
      } else if (const auto n = cd.Convert({&in, 1}, utf8[b], sizeof utf8[b])) {
        length[b] = static_cast<unsigned char>(*n);
      } else {
        utf8[b][0] = '?';
        length[b] = 1;
      }
    }
  }
};

const DecodeTable& Table() {
  static const DecodeTable table;
  return table;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  // A starting size, not a bound: the euro sign (0x88) takes three bytes.
  out.reserve(bytes.size() * 2);
  AppendCp1251AsUtf8(bytes, out);
  return out;
}

void AppendCp1251AsUtf8(std::string_view bytes, std::string& out) {
  const DecodeTable& t = Table();
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out.push_back(c);
    else
      out.append(t.utf8[b], t.length[b]);
  }
}

}  // namespace vantrel
