// Arbitrary bytes as protocol text: every line translates to valid UTF-8, a line read as a
// message gives back its bytes when that message is filled with the values read, and an unread
// line comes out as it is. A name made of the input must come through any passenger message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Cp1251.h"
#include "protocol/Messages.h"
#include "protocol/Protocol.h"
#include "protocol/Translate.h"

using namespace vantrel;

namespace {

std::string Refilled(const RecognisedLine& r) {
  const Fmt& ru = *msg::kEnglish[r.message].russian;
  Protocol p;
  const std::string_view* a = r.args;
  switch (ru.argCount) {
    case 0:
      p.AppendLine(static_cast<int>(r.indent), ru);
      break;
    case 1:
      p.AppendLine(static_cast<int>(r.indent), ru, {a[0]});
      break;
    case 2:
      p.AppendLine(static_cast<int>(r.indent), ru, {a[0], a[1]});
      break;
    case 3:
      p.AppendLine(static_cast<int>(r.indent), ru, {a[0], a[1], a[2]});
      break;
    default:
      p.AppendLine(static_cast<int>(r.indent), ru, {a[0], a[1], a[2], a[3]});
      break;
  }
  std::string s(p.Bytes());
  s.resize(s.size() - 2);
  return s;
}

void CheckLine(std::string_view line) {
  RecognisedLine r;
  std::string english;
  AppendEnglishLineUtf8(line, english);
  if (!IsValidUtf8(english)) __builtin_trap();
  if (RecogniseLine(line, r)) {
    if (Refilled(r) != line) __builtin_trap();
  } else if (english != Cp1251ToUtf8(line)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string whole;
  if (AppendEnglishLinesUtf8(text, whole, "\n", true) != text.size()) __builtin_trap();
  if (!IsValidUtf8(whole)) __builtin_trap();
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    CheckLine(text.substr(pos, end - pos));
    pos = end + 2;
  }
  // The input as a passenger's name (without line ends, as a name never has them).
  const std::string_view name = text.substr(0, text.find_first_of("\r\n"));
  Protocol p;
  p.AppendLine(0, msg::kHumanEnters, {name, std::int32_t{1}, std::int32_t{3}, std::uint32_t{9}});
  p.AppendLine(0, msg::kHumanWalks, {name});
  std::string_view bytes = p.Bytes();
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", from);
    RecognisedLine r;
    if (!RecogniseLine(bytes.substr(from, end - from), r) || r.args[0] != name) __builtin_trap();
    from = end + 2;
  }
  return 0;
}
