// The protocol: one growing code page 1251 byte string, CR LF after every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ByteBuffer.h"
#include "protocol/Cp1251.h"
#include "protocol/Store.h"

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
  // Keeps the text, and what a clear moves aside, in unnamed files in the settings' folder.
  // When that folder cannot be used (or the settings say so) the protocol stays in memory,
  // where it grows at most to half the machine's memory; false then, with the reason in *error
  // when the folder failed.
  bool UseStore(const StoreSettings& settings, std::string* error);
  bool InFile() const { return bytes_.fd() >= 0; }
  // The store refused a line: every complete line is kept, and nothing more is appended until
  // the protocol is cleared.
  bool Full() const { return bytes_.full(); }
  // Why the protocol is full and how much it holds, as one sentence for a message.
  std::string FullMessage() const;
  // Writes the bytes to fd at its current position, copied in the kernel from the store's file
  // where it can. Returns nothing, or the system's message for the failure.
  std::optional<std::string> WriteTo(int fd) const;
  // The file that holds the text, or -1 in memory.
  int StoreFile() const { return bytes_.fd(); }

  std::string_view Bytes() const { return bytes_.View(); }
  std::size_t Size() const { return bytes_.size(); }
  // Empties the protocol. While cleared text is retained (a view still shows it), the old
  // bytes are moved aside instead of freed, so the view can keep showing them until its next
  // refresh without ever holding a copy.
  void Clear();
  void Reserve(std::size_t n) { bytes_.reserve(n); }

  // Counts the clears: a view that sees a new generation knows its text was replaced.
  std::uint64_t Generation() const { return generation_; }
  void SetRetainCleared(bool on);
  // The text as it stood at the first clear since the last release (what a view still shows),
  // empty when nothing is retained. Later clears before the release keep it.
  std::string_view Retained() const { return retained_.View(); }
  void ReleaseRetained() {
    retained_.release();
    holding_ = false;
  }

  // For moving through a history of the text. Exchanges the whole text with other (no copy), as
  // a Clear that keeps the old text, or to bring back text kept so.
  void ExchangeText(ByteBuffer& other);
  // A clear that keeps the text: it goes into `keep` (an empty buffer) whole.
  void ClearInto(ByteBuffer& keep);
  // Shortens or lengthens the text to n bytes without rewriting them: the bytes up to n must
  // have been written into this text before (a history goes back, then forward again). Returns
  // false, changing nothing, when n is beyond anything the text ever held room for.
  bool SetLength(std::size_t n);
  // The length up to which the text is as it was at the last MarkSeen(): a shortening lowers it
  // (what follows may be written anew). A view keeps its index of that much.
  std::size_t UnchangedPrefix() const { return unchangedPrefix_; }
  void MarkSeen() { unchangedPrefix_ = SIZE_MAX; }
  // Counts the shortenings, for a view that cannot mark what it has seen.
  std::uint64_t Shortenings() const { return shortenings_; }

  // Appends indent spaces, the message with its placeholders filled, and CR LF. Formats
  // straight into the buffer: no allocation beyond the buffer's own growth.
  void AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args = {});
  // Appends raw bytes as one line (no placeholders).
  void AppendRawLine(std::string_view text);

 private:
  ByteBuffer bytes_;
  ByteBuffer retained_;
  std::uint64_t generation_ = 0;
  std::size_t unchangedPrefix_ = SIZE_MAX;
  std::uint64_t shortenings_ = 0;
  bool retainCleared_ = false;
  bool holding_ = false;  // retained_ holds text a view has not let go of
};

}  // namespace vantrel
