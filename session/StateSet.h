// The verifier's set of states seen: a flat table of packed keys with open addressing and
// linear probing. Many threads insert at once: a key of one word is claimed with one
// compare-and-swap on its slot; a longer key claims the slot's first word with a busy mark,
// writes the rest, then clears the mark, and a reader meeting the mark waits for it. The
// table grows between rounds of inserts, when no thread inserts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session/StateKey.h"

namespace vantrel::session {

class StateSet {
 public:
  // words: the key's length, 1..kMaxKeyWords. slots: the first capacity (at least 1024).
  StateSet(std::size_t words, std::size_t slots);
  ~StateSet();
  StateSet(const StateSet&) = delete;
  StateSet& operator=(const StateSet&) = delete;

  // Adds the key; true when it was not there. Safe from many threads; the caller counts the
  // keys added (NoteAdded) and grows the table before it fills.
  bool Insert(const StateKey& key) { return Insert(key, Home(key)); }
  // The same with the key's first slot, found before by Home, whose memory Prefetch asks for
  // ahead of its use.
  bool Insert(const StateKey& key, std::size_t home) {
    return InsertInto(table_, slots_, words_, key, home);
  }
  std::size_t Home(const StateKey& key) const;
  void Prefetch(std::size_t home) const { __builtin_prefetch(table_ + home * words_, 1); }
  bool Contains(const StateKey& key) const;

  std::size_t slots() const { return slots_; }
  std::size_t words() const { return words_; }
  std::size_t bytes() const { return slots_ * words_ * sizeof(std::uint64_t); }
  // Moves every key into a table of `slots` slots, on `threads` threads; no insert may run
  // meanwhile. Throws std::bad_alloc when the memory cannot be had, the table as it was.
  void Grow(std::size_t slots, unsigned threads);

 private:
  static constexpr std::uint64_t kPresent = 1ull << 63;
  static constexpr std::uint64_t kBusy = 1ull << 62;
  // Inserts into the given table, which must have room.
  static bool InsertInto(std::uint64_t* table, std::size_t slots, std::size_t words,
                         const StateKey& key, std::size_t home);

  std::size_t words_;
  std::size_t slots_;
  std::uint64_t* table_;  // slots_ * words_ words, used through atomic_ref
};

// The hash of a key, the same for every table size.
std::uint64_t KeyHash(const StateKey& key, std::size_t words);

}  // namespace vantrel::session
