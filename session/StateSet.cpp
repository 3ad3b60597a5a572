/*
 * A hash set of packed states in one flat table, which many threads fill and query without locks.
 * A slot is one key, with marks in its first word that tell empty, being written and present
 * apart. Inserting and looking up walk from the key's home slot to the first match or empty slot,
 * so keys are never removed singly and the table must always keep an empty slot. Grow moves
 * everything into a new table and needs the set to itself, since it reads the old one without
 * atomics and then frees it.
 */
#include "session/StateSet.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "platform/LargeMemory.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantrel::session {

namespace {

__extension__ typedef unsigned __int128 Wide;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// The memory must come zeroed, because a first word of 0 is what marks a slot as empty.
std::uint64_t* Allocate(std::size_t slots, std::size_t words) {
  auto* p =
      static_cast<std::uint64_t*>(platform::AllocateZeroed(slots * words * sizeof(std::uint64_t)));
  if (!p) throw std::bad_alloc();
  return p;
}

void Free(std::uint64_t* table, std::size_t slots, std::size_t words) {
  platform::FreeZeroed(table, slots * words * sizeof(std::uint64_t));
}

// The slot a hash starts at: the hash's high bits scaled to the table, so any size will do.
std::size_t Scaled(std::uint64_t hash, std::size_t slots) {
  // The 128-bit product cannot overflow, and the result is always below slots: a hash of 2^63 is
  // half the range and gives slot 500 of 1000.
  return static_cast<std::size_t>((static_cast<Wide>(hash) * slots) >> 64);
}

}  // namespace

// Takes in only the words in use. Every word is mixed into the running value before the next, so
// their order matters, and the multiplications carry low bits up to the high ones, which Scaled
// relies on.
std::uint64_t KeyHash(const StateKey& key, std::size_t words) {
  std::uint64_t h = 0x243f6a8885a308d3ull;
  for (std::size_t i = 0; i < words; ++i) {
    h ^= key.words[i];
    h *= 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
  }
  return h;
}

StateSet::StateSet(std::size_t words, std::size_t slots)
    : words_(words), slots_(std::max<std::size_t>(slots, 1024)), table_(Allocate(slots_, words)) {}

StateSet::~StateSet() { Free(table_, slots_, words_); }

std::size_t StateSet::Home(const StateKey& key) const {
  return Scaled(KeyHash(key, words_), slots_);
}

// Returns true only to the thread that added the key. The table is a parameter so that Grow can
// fill one that is not yet in use.
bool StateSet::InsertInto(std::uint64_t* table, std::size_t slots, std::size_t words,
                          const StateKey& key, std::size_t home) {
  // With kPresent set, even a key whose first word is 0 differs from an empty slot.
  const std::uint64_t first = key.words[0] | kPresent;
  for (std::size_t i = home;; i = i + 1 == slots ? 0 : i + 1) {
    std::uint64_t* slot = table + i * words;
    std::atomic_ref<std::uint64_t> head(slot[0]);
    std::uint64_t seen = head.load(std::memory_order_acquire);
    if (seen == 0) {
      // A one-word key is complete with the swap itself. A longer one is claimed as busy until its
      // other words are in place.
      const std::uint64_t claim = words == 1 ? first : first | kBusy;
      if (head.compare_exchange_strong(seen, claim, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
        if (words == 1) return true;
        for (std::size_t w = 1; w < words; ++w)
          std::atomic_ref<std::uint64_t>(slot[w]).store(key.words[w], std::memory_order_relaxed);
        // Publishes the key: the release makes the words stored above visible to a thread that
        // loads this head with acquire and finds it not busy.
        head.store(first, std::memory_order_release);
        return true;
      }
      // Taken meanwhile: `seen` is what the other thread wrote.
    }
    if ((seen & ~kBusy) != first) continue;
    if (words == 1) return false;
    // The first words match, so only the rest can tell whether this is the same key. Going on
    // without waiting could store it twice.
    while (seen & kBusy) {
      Pause();
      seen = head.load(std::memory_order_acquire);
    }
    bool same = true;
    for (std::size_t w = 1; w < words && same; ++w)
      same =
          std::atomic_ref<std::uint64_t>(slot[w]).load(std::memory_order_relaxed) == key.words[w];
    if (same) return false;
  }
}

bool StateSet::Contains(const StateKey& key) const {
  const std::uint64_t first = key.words[0] | kPresent;
  for (std::size_t i = Home(key);; i = i + 1 == slots_ ? 0 : i + 1) {
    const std::uint64_t* slot = table_ + i * words_;
    // atomic_ref takes no const object here, hence the cast; the slot is only loaded.
    std::uint64_t seen = std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(slot[0]))
                             .load(std::memory_order_acquire);
    if (seen == 0) return false;
    if ((seen & ~kBusy) != first) continue;
    while (seen & kBusy) {
      Pause();
      seen = std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(slot[0]))
                 .load(std::memory_order_acquire);
    }
    bool same = true;
    for (std::size_t w = 1; w < words_ && same; ++w)
      same = std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(slot[w]))
                 .load(std::memory_order_relaxed) == key.words[w];
    if (same) return true;
  }
}

// The new table must have more slots than there are keys, or the inserts would never end. If the
// allocation throws, the set is still unchanged.
void StateSet::Grow(std::size_t slots, unsigned threads) {
  std::uint64_t* table = Allocate(slots, words_);
  const std::size_t oldSlots = slots_;
  const std::size_t words = words_;
  const std::uint64_t* old = table_;
  // Each key's new slot is asked for some keys ahead of its insert, as the search does, since
  // the slots fall anywhere in the new table.
  auto move = [&](std::size_t from, std::size_t to) {
    constexpr std::size_t kAhead = 16;
    struct Moving {
      StateKey key;
      std::size_t home;
    };
    Moving ring[kAhead];
    std::size_t count = 0;
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t* slot = old + i * words;
      if (slot[0] == 0) continue;
      Moving& m = ring[count % kAhead];
      // From the 17th key on, the ring place holds the key read 16 earlier, which is inserted
      // before being overwritten.
      if (count >= kAhead) InsertInto(table, slots, words, m.key, m.home);
      // The marks are not part of the key and must go before hashing, or Home would later look
      // elsewhere.
      m.key.words[0] = slot[0] & ~(kPresent | kBusy);
      for (std::size_t w = 1; w < words; ++w) m.key.words[w] = slot[w];
      m.home = Scaled(KeyHash(m.key, words), slots);
      __builtin_prefetch(table + m.home * words, 1);
      ++count;
    }
    // Inserts the keys still waiting in the ring, at most 16.
    for (std::size_t k = count > kAhead ? count - kAhead : 0; k < count; ++k)
      InsertInto(table, slots, words, ring[k % kAhead].key, ring[k % kAhead].home);
  };
  // Small tables are not worth many threads: 200000 slots allow at most 200000 / 65536 + 1 = 4. A
  // request for 0 becomes 1.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(oldSlots / 65536 + 1)));
  if (threads == 1) {
    move(0, oldSlots);
  } else {
    std::vector<std::thread> pool;
    // Rounded up so that the shares cover the whole table; the min calls cut the last ones at its
    // end.
    const std::size_t share = (oldSlots + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t)
      pool.emplace_back(move, std::min(oldSlots, t * share), std::min(oldSlots, (t + 1) * share));
    for (std::thread& th : pool) th.join();
  }
  // Must run before slots_ changes, since the old table is freed by its old size.
  Free(table_, slots_, words_);
  table_ = table;
  slots_ = slots;
}

}  // namespace vantrel::session
