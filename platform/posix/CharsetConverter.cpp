/*
 * Converts text from one character set to another through a single iconv descriptor, opened at
 * construction, used by Convert and closed at destruction.
 */
#include "platform/CharsetConverter.h"

#include <iconv.h>

namespace vantrel::platform {

CharsetConverter::CharsetConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // The failure value is -1, not null, so storing it would pass the later tests of handle_.
  if (cd != reinterpret_cast<iconv_t>(-1)) handle_ = cd;
}

CharsetConverter::~CharsetConverter() {
  if (handle_) iconv_close(static_cast<iconv_t>(handle_));
}

std::optional<std::size_t> CharsetConverter::Convert(std::string_view in, char* out,
                                                     std::size_t room) {
  if (!handle_) return std::nullopt;
  // iconv takes a pointer to modifiable input, which it only reads.
  char* inp = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  char* outp = out;
  std::size_t outLeft = room;
  // A full output buffer or a malformed or cut-off character fails the whole call, though out may
  // already hold part of the result.
  if (iconv(static_cast<iconv_t>(handle_), &inp, &inLeft, &outp, &outLeft) ==
      static_cast<std::size_t>(-1))
    return std::nullopt;
  return static_cast<std::size_t>(outp - out);
}

}  // namespace vantrel::platform
