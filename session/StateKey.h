// The model's state as the verifier stores it: only what decides the model's future, packed
// into a fixed number of bits for one search.
//
// What the key holds, and why the rest may go:
// - the states of A0, A1 and A2 (their previous states and last arcs are only reported, never
//   read by a transition);
// - the floor counter, the indicator, the `accelerated` flag, the new-calls flag, the
//   inactivity timer and the doors timer (the controller's timer is set and counted down, but
//   no predicate reads it, so it is left out);
// - for each of the 15 counters of the call store whether it is 0: the automata and the model
//   only ever test a counter against 0 or set it to 0, so its size changes nothing;
// - the cabin-call boxes, as their difference from the cabin calls (0 after every step);
// - the passengers' entering/exiting countdown;
// - the cabin's position and the five doors' openings: doubles, compared exactly, so their
//   bits are kept whole in a dictionary shared by the search (PositionBook) and the key holds
//   the combination's index;
// - the passengers: in the order of each floor queue, with target and patience left; those in
//   the cabin by target only (they are alike but for it); those scheduled with their floor,
//   target, patience and the steps until they enter; never names, times or statistics;
// - the run record's counters, as their difference from the lists' sizes (always 0);
// - for the `serve` property, its observer: the call it watches and how long it has waited.
// The protocol, the model's time, the random source, the timeouts (fixed for the search), the
// statistics and "Write log" are not in it.
//
// Every field has a range for the search: what the timeouts and the world allow, widened to
// hold the start's values. A value outside its range is never packed silently: Pack says
// which field it is.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Simulator.h"
#include "model/Snapshot.h"

namespace vantrel::session {

inline constexpr std::size_t kMaxKeyWords = 4;
// Bits of the key's first word kept free for the state set's own marks.
inline constexpr unsigned kFirstWordBits = 62;

struct StateKey {
  std::array<std::uint64_t, kMaxKeyWords> words{};
  bool operator==(const StateKey&) const = default;
};

// The exact bits of the cabin's position and of the five doors' openings, each combination
// met kept once and named by an index. Safe to use from many threads at once.
class PositionBook {
 public:
  explicit PositionBook(std::uint32_t capacity);
  ~PositionBook();
  PositionBook(const PositionBook&) = delete;
  PositionBook& operator=(const PositionBook&) = delete;

  // The index of the shaft's combination, added when new (and `add`); nullopt when the book is
  // full, or the combination is new and not to be added.
  std::optional<std::uint32_t> Index(const ShaftState& shaft, bool add = true);
  // Writes the combination of an index back into a shaft.
  void Fill(std::uint32_t index, ShaftState& shaft) const;
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t size() const { return std::min(capacity_, next_.load(std::memory_order_relaxed)); }

 private:
  static constexpr std::size_t kValues = 1 + kFloorCount;
  std::uint32_t capacity_;
  std::size_t slotCount_;
  std::uint32_t* slots_;  // index + 1, or 0 for an empty slot; used through atomic_ref
  std::uint64_t* values_;
  std::atomic<std::uint32_t> next_{0};
};

// What the search may bring into the model besides the start's own state.
struct KeyBounds {
  std::uint32_t passengers = 0;    // at most this many passengers at once
  std::uint32_t patience = 0;      // the largest patience a passenger of the world is given
  std::uint32_t serveSteps = 0;    // the serve property's limit N; 0 for none
  std::uint32_t positionBits = 0;  // 0: as many as the key's words leave room for (at most 22)
};

// The serve property's observer: the call it watches (an index into the call store, or
// kNone) and the steps it has waited.
struct Watch {
  static constexpr std::uint8_t kNone = 15;
  std::uint8_t call = kNone;
  std::uint32_t age = 0;
  bool operator==(const Watch&) const = default;
};

class StateLayout {
 public:
  struct Field {
    std::string name;
    std::uint64_t range;  // the values 0..range-1
    unsigned bits;
    // Where its bits go: `low` of them in `word` from bit `shift` on, the rest at the start of
    // the next word.
    std::uint8_t word = 0, shift = 0, low = 0;
  };

  // The layout for a search from `start` (as it stands, its timeouts being the search's).
  StateLayout(const Simulator& start, const KeyBounds& bounds);

  std::size_t words() const { return words_; }
  std::size_t bits() const { return bits_; }
  std::uint32_t positionCapacity() const { return positionCapacity_; }
  const std::vector<Field>& fields() const { return fields_; }

  // Packs the model at a moment between steps. False with *fault naming the field when a value
  // lies outside its range (or the position book is full). Without addPositions a position
  // the book does not hold makes it false too.
  bool Pack(const Simulator& sim, const Watch& watch, PositionBook& book, StateKey& key,
            std::string* fault, bool addPositions = true) const;
  // Writes a packed state into a snapshot taken of the start: what the key does not hold
  // (the timeouts, the switches, the time) stays as the snapshot has it.
  void Unpack(const StateKey& key, const PositionBook& book, ModelSnapshot& into,
              Watch& watch) const;
  // The fields' values in a key, "name=value" one a line: for messages.
  std::string Describe(const StateKey& key) const;

 private:
  enum Id : unsigned;
  unsigned Add(std::string name, std::uint64_t range);

  std::vector<Field> fields_;
  std::uint32_t callMask_ = 0;  // the call store's counters that may be set
  std::uint32_t boxMask_ = 0;   // the boxes that may differ from their cabin calls
  std::uint32_t passengers_ = 0;
  bool pending_ = false;
  bool serve_ = false;
  std::uint32_t positionCapacity_ = 0;
  std::size_t bits_ = 0;
  std::size_t words_ = 1;
};

}  // namespace vantrel::session
