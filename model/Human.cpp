/*
 * Converts a typed name for storage in a passenger.
 */
#include "model/Human.h"

#include "protocol/Cp1251.h"

namespace vantrel {

std::string NameFromUtf8(std::string_view utf8) {
  std::string bytes;
  if (!Utf8ToCp1251(utf8, bytes)) return std::string(utf8.size(), '?');
  // The cast keeps bytes from 0x80 up out of the control range where char is signed.
  for (char& c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return bytes;
}

}  // namespace vantrel
