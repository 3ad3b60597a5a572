// The protocol: one growing code page 1251 byte string, CR LF after every line.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "protocol/Cp1251.h"

namespace vantrel {

// One placeholder value: a signed or unsigned number or a byte string.
struct FmtArg {
  enum Kind : std::uint8_t { kSigned, kUnsigned, kText };
  Kind kind;
  std::int64_t number = 0;
  std::string_view text;
  FmtArg(std::int32_t v) : kind(kSigned), number(v) {}
  FmtArg(std::uint32_t v) : kind(kUnsigned), number(v) {}
  FmtArg(std::string_view v) : kind(kText), text(v) {}
  FmtArg(const std::string& v) : kind(kText), text(v) {}
};

// MakeIndent(n): n spaces, nothing for n <= 0.
std::string MakeIndent(int n);

class Protocol {
 public:
  const std::string& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  void Clear() { bytes_.clear(); }
  void Reserve(std::size_t n) { bytes_.reserve(n); }

  // Appends indent spaces, the message with its placeholders filled, and CR LF. Formats
  // straight into the buffer: no allocation beyond the buffer's own growth.
  void AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args = {});
  // Appends raw bytes as one line (no placeholders).
  void AppendRawLine(std::string_view text);

 private:
  std::string bytes_;
};

}  // namespace vantrel
