// Conversion of text from one character set to another, both named as the system names them
// ("UTF-8", "CP1251").
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel::platform {

class CharsetConverter {
 public:
  // A converter that refuses everything when the system does not know both sets.
  CharsetConverter(const char* to, const char* from);
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;
  ~CharsetConverter();

  // Converts all of `in` into out[0..room); the number of bytes written, or nothing when the
  // text has no conversion or does not fit.
  std::optional<std::size_t> Convert(std::string_view in, char* out, std::size_t room);

 private:
  void* handle_ = nullptr;
};

}  // namespace vantrel::platform
