#include "protocol/Protocol.h"

#include <charconv>

namespace vantrel {

std::string MakeIndent(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }

void Protocol::Clear() {
  ++generation_;
  if (retainCleared_) {
    retained_.swap(bytes_);
    bytes_.clear();  // keeps no capacity of the old text: that moved aside
  } else {
    bytes_.clear();
  }
}

void Protocol::SetRetainCleared(bool on) {
  retainCleared_ = on;
  if (!on) ReleaseRetained();
}

void Protocol::AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  if (indent > 0) bytes_.append(static_cast<std::size_t>(indent), ' ');
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    bytes_.append(fmt.bytes + from, fmt.segEnd[i] - from);
    from = fmt.segEnd[i];
    if (arg == args.end()) continue;  // a missing value prints as nothing
    if (arg->kind == FmtArg::kText) {
      bytes_.append(arg->text);
    } else {
      char digits[24];
      auto res = std::to_chars(digits, digits + sizeof digits, arg->number);
      bytes_.append(digits, static_cast<std::size_t>(res.ptr - digits));
    }
    ++arg;
  }
  bytes_.append(fmt.bytes + from, fmt.length - from);
  bytes_.append("\r\n", 2);
}

void Protocol::AppendRawLine(std::string_view text) {
  bytes_.append(text);
  bytes_.append("\r\n", 2);
}

}  // namespace vantrel
