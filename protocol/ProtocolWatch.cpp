#include "protocol/ProtocolWatch.h"

namespace vantrel {

ProtocolWatch::ProtocolWatch(Protocol& protocol) : protocol_(&protocol) { protocol.SetWatch(this); }

ProtocolWatch::~ProtocolWatch() {
  if (protocol_) protocol_->SetWatch(nullptr);
}

void ProtocolWatch::SetRetainCleared(bool on) {
  retainCleared_ = on;
  if (!on) ReleaseRetained();
}

void ProtocolWatch::Cleared(ByteBuffer& text) {
  ++generation_;
  if (retainCleared_ && !holding_) {
    retained_.swap(text);  // the protocol empties the previously retained buffer and reuses it
    holding_ = true;
  }
}

// Lengthening only shows more of the same text; shortening leaves the text before the new end
// as it was, so a view keeps that much of what it shows.
void ProtocolWatch::LengthSet(std::size_t old, std::size_t n) {
  if (n < old) ++shortenings_;
  if (n < unchangedPrefix_) unchangedPrefix_ = n;
}

void ProtocolWatch::KeepAsideIn(ByteBuffer& store) {
  retained_.release();
  retained_.swap(store);
  holding_ = false;
}

}  // namespace vantrel
