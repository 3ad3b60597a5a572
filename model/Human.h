// A passenger and the ordered lists that hold passengers.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "automata/ShaftState.h"

namespace vantrel {

struct Human {
  std::string name = "Human";  // code page 1251 bytes
  std::uint8_t currentFloor = kBaseFloor;
  std::uint8_t targetFloor = kTopFloor;
  std::uint32_t waitFor = 600;
  std::uint32_t enterModelAt = 0;
  std::uint32_t boardedAt = 0;  // step of boarding, for the ride statistics
  bool operator==(const Human&) const = default;
};

// A name typed by the user (UTF-8) as the code page 1251 bytes a passenger keeps. Characters
// the code page has no byte for, and control characters, which would break the protocol's
// lines, become '?'; text that is not UTF-8 becomes one '?' a byte.
std::string NameFromUtf8(std::string_view utf8);

// An ordered list of passengers. A passenger stands in exactly one list; moving him to
// another list relinks his node, and taking him out of the model destroys him.
class HumanList {
 public:
  using Node = std::list<std::unique_ptr<Human>>;
  using iterator = Node::iterator;
  using const_iterator = Node::const_iterator;

  void Append(std::unique_ptr<Human> h) { items_.push_back(std::move(h)); }
  // Moves the entry at pos to the tail of other.
  void MoveTo(iterator pos, HumanList& other) {
    other.items_.splice(other.items_.end(), items_, pos);
  }
  // Removes and destroys the entry at pos; returns the position behind it.
  iterator Erase(iterator pos) { return items_.erase(pos); }
  void Clear() { items_.clear(); }

  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // The entry with index i, or end() when i is outside the list.
  iterator At(std::size_t i) {
    return i < items_.size() ? std::next(items_.begin(), static_cast<std::ptrdiff_t>(i))
                             : items_.end();
  }
  const_iterator At(std::size_t i) const {
    return i < items_.size() ? std::next(items_.begin(), static_cast<std::ptrdiff_t>(i))
                             : items_.end();
  }

 private:
  Node items_;
};

}  // namespace vantrel
