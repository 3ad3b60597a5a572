// What a view of the protocol needs beyond its bytes to follow them from one refresh to the next
// without a copy. The protocol tells its watch of every clear, exchange and change of length; the
// watch counts them, and while a view asks it to, takes whole the text a clear empties, so that
// the view can go on showing it until its next refresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/ByteBuffer.h"
#include "protocol/Protocol.h"

namespace vantrel {

class ProtocolWatch {
 public:
  // Watches `protocol`, which must outlive the watch; a protocol has one watch at a time. What
  // the watch keeps aside lives where the protocol keeps its text (Protocol::UseStore).
  explicit ProtocolWatch(Protocol& protocol);
  ProtocolWatch(const ProtocolWatch&) = delete;
  ProtocolWatch& operator=(const ProtocolWatch&) = delete;
  ~ProtocolWatch();

  const Protocol& protocol() const { return *protocol_; }

  // Counts the clears and exchanges: a view that sees a new generation knows its text was
  // replaced.
  std::uint64_t Generation() const { return generation_; }
  // The text as it stood at the first clear since the last release (what a view still shows),
  // empty when nothing is retained. Later clears before the release keep it.
  std::string_view Retained() const { return retained_.View(); }
  // The length up to which the text is as it was at the last MarkSeen(): a shortening lowers it
  // (what follows may be written anew). A view keeps its index of that much.
  std::size_t UnchangedPrefix() const { return unchangedPrefix_; }
  // Counts the shortenings, for a view that cannot mark what it has seen.
  std::uint64_t Shortenings() const { return shortenings_; }

  // The marks a view makes. While cleared text is retained, a clear moves the old bytes aside
  // instead of freeing them, until the view releases them.
  void SetRetainCleared(bool on);
  void ReleaseRetained() {
    retained_.release();
    holding_ = false;
  }
  void MarkSeen() { unchangedPrefix_ = SIZE_MAX; }

 private:
  friend class Protocol;
  // The protocol is about to empty `text`: the watch may take it whole first.
  void Cleared(ByteBuffer& text);
  // The text was exchanged whole for another.
  void Replaced() { ++generation_; }
  // The text's length went from `old` to `n` without the bytes being rewritten.
  void LengthSet(std::size_t old, std::size_t n);
  // What is kept aside follows the protocol's store: into `store`, an empty buffer in a file of
  // the store's folder; in memory, at most `limit` bytes; or as `text` keeps its bytes.
  void KeepAsideIn(ByteBuffer& store);
  void LimitMemory(std::size_t limit) { retained_.LimitMemory(limit); }
  void UseStoreOf(const ByteBuffer& text) { retained_.UseStoreOf(text); }

  Protocol* protocol_;
  ByteBuffer retained_;
  std::uint64_t generation_ = 0;
  std::size_t unchangedPrefix_ = SIZE_MAX;
  std::uint64_t shortenings_ = 0;
  bool retainCleared_ = false;
  bool holding_ = false;  // retained_ holds text a view has not let go of
};

}  // namespace vantrel
