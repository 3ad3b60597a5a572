#include "protocol/Cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace vantrel {
namespace {

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle Open(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return IconvHandle(nullptr);
  return IconvHandle(cd);
}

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
  out.clear();
  if (!IsValidUtf8(utf8)) return false;
  IconvHandle cd = Open("CP1251", "UTF-8");
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len = SequenceLength(utf8, i);
    if (len == 1) {
      out.push_back(utf8[i]);
    } else {
      char in[4];
      char res[4];
      for (std::size_t k = 0; k < len; ++k) in[k] = utf8[i + k];
      char* inp = in;
      char* outp = res;
      std::size_t inLeft = len;
      std::size_t outLeft = sizeof res;
      bool ok = cd &&
                iconv(static_cast<iconv_t>(cd.get()), &inp, &inLeft, &outp, &outLeft) !=
                    static_cast<std::size_t>(-1) &&
                outp - res == 1;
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
    IconvHandle cd = Open("UTF-8", "CP1251");
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char* inp = &in;
      char* outp = utf8[b];
      std::size_t inLeft = 1;
      std::size_t outLeft = sizeof utf8[b];
      if (b < 0x80) {
        utf8[b][0] = in;
        length[b] = 1;
      } else if (cd && iconv(static_cast<iconv_t>(cd.get()), &inp, &inLeft, &outp, &outLeft) !=
                           static_cast<std::size_t>(-1)) {
        length[b] = static_cast<unsigned char>(outp - utf8[b]);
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
