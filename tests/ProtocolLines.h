// The protocol's code page 1251 bytes as UTF-8 lines, for tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/Cp1251.h"

namespace vantrel::testing {

// Splits protocol bytes into UTF-8 lines (without CR LF), from byte `from` on.
inline std::vector<std::string> Lines(std::string_view bytes, std::size_t from = 0) {
  std::vector<std::string> out;
  std::size_t pos = from;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    out.push_back(Cp1251ToUtf8(bytes.substr(pos, end - pos)));
    pos = end + 2;
  }
  return out;
}

}  // namespace vantrel::testing
