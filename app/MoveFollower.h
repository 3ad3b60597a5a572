// A window whose view of a moment takes work of its own that grows with the session, as the Log
// window's index of the protocol's lines does after a jump forward: a move of the session model
// goes on, a slice at a time and with the move's progress, until it has caught up.
#pragma once

#include <cstdint>

namespace vantrel {

class MoveFollower {
 public:
  virtual ~MoveFollower() = default;
  // Works towards showing the moment shown for about `ms`; true once it shows it.
  virtual bool CatchUp(int ms) = 0;
  // How far it has got, as `done` of `total` (bytes, say).
  virtual std::uint64_t CatchUpDone() const = 0;
  virtual std::uint64_t CatchUpTotal() const = 0;
};

}  // namespace vantrel
