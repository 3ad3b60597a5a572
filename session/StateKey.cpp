/*
 * Turns a running model into a fixed-size bit key and back, for a search that has to recognise
 * states it has met. The StateLayout constructor lists the fields once, with their ranges and bit
 * places; Pack, Unpack and Describe then walk that list through a Writer or a Reader, which take
 * the next field at each call. The Add, Put and Get calls must therefore come in the same order.
 * Cabin position and door openings go into a PositionBook that threads share without a lock, and
 * the key holds only their index, so unpacking needs the book used for packing.
 */
#include "session/StateKey.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/LargeMemory.h"

namespace vantrel::session {

namespace {

// Spreads the input's bits over the whole word. Index needs this because it picks the starting
// slot from the low bits alone.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

// Bits needed for the values 0..range-1: 125 values end at 124 and take 7 bits, 5 values take 3. A
// range of 1 has the single value 0 and takes none.
unsigned BitsFor(std::uint64_t range) {
  return range <= 1 ? 0u : static_cast<unsigned>(std::bit_width(range - 1));
}

// Shifting a 64-bit value by 64 is undefined, so a full word is answered apart.
std::uint64_t Mask(unsigned n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Writes the fields in the layout's order, each checked against its range. The fields lie in
// the words in order, so the word being filled (and what runs over into the next) is kept in
// hand and stored when the next word begins.
class Writer {
 public:
  Writer(const std::vector<StateLayout::Field>& fields, StateKey& key, std::string* fault)
      : field_(fields.data()), key_(key), fault_(fault) {}
  // Writes the next field, so there must be one call for each field, in the layout's order.
  bool Put(std::int64_t v) {
    const StateLayout::Field& f = *field_++;
    const auto u = static_cast<std::uint64_t>(v);
    // A negative v turns into a huge unsigned number (-1 into 2^64-1), so this one comparison
    // rejects both ends of the range.
    if (u >= f.range) return Fail(f, v);
    if (f.word != word_) {
      key_.words[word_] = now_;
      now_ = over_;
      over_ = 0;
      word_ = f.word;
    }
    // Only the field's low bits here: in the first word the rest would land on the set's
    // marks, above kFirstWordBits.
    now_ |= (u & Mask(f.low)) << f.shift;
    // The bits that do not fit wait for the next word. For 7 bits at shift 60 of the first word,
    // low is 2: two bits stay here and the other five are carried over.
    if (f.low < f.bits) over_ |= u >> f.low;
    return true;
  }
  // No later field pushes the last word out, so it is stored here, with whatever ran over. Until
  // this call the key lacks it.
  void Finish() {
    key_.words[word_] = now_;
    if (over_ && word_ + 1u < kMaxKeyWords) key_.words[word_ + 1u] = over_;
  }

 private:
  [[gnu::noinline, gnu::cold]] bool Fail(const StateLayout::Field& f, std::int64_t v) {
    // The message is optional; with a null fault the caller learns only that packing failed.
    if (fault_)
      *fault_ = "the state's " + f.name + " is " + std::to_string(v) + ", outside 0.." +
                std::to_string(f.range - 1);
    return false;
  }
  const StateLayout::Field* field_;
  StateKey& key_;
  std::string* fault_;
  std::uint64_t now_ = 0, over_ = 0;
  std::uint8_t word_ = 0;
};

class Reader {
 public:
  Reader(const std::vector<StateLayout::Field>& fields, const StateKey& key)
      : field_(fields.data()), key_(key) {}
  // Counterpart of Put. It must be called for a field even when its value is not wanted, or the
  // later values come from the wrong fields.
  std::uint64_t Get() {
    const StateLayout::Field& f = *field_++;
    std::uint64_t v = (key_.words[f.word] >> f.shift) & Mask(f.low);
    // The high part lies at the start of the next word and goes back above the low one: for 7 bits
    // split into 2 and 5, the five are shifted left by 2.
    if (f.low < f.bits) v |= (key_.words[f.word + 1] & Mask(f.bits - f.low)) << f.low;
    return v;
  }

 private:
  const StateLayout::Field* field_;
  const StateKey& key_;
};

// A passenger's place in a key: none, a floor queue, the cabin, or scheduled for a floor.
constexpr std::uint64_t kNowhere = 0;
// Floors 0..4 give the places 1..5, which leaves 6 for the cabin.
constexpr std::uint64_t kQueue = 1;  // + floor
constexpr std::uint64_t kInCabin = 6;
// Places 7..11. Being last, they can be cut off when nobody is scheduled: the range is then 7
// instead of 12, and a place takes 3 bits instead of 4.
constexpr std::uint64_t kPending = 7;  // + floor
constexpr std::string_view kPassengerName = "P";

// Names an index of the call store, which has five counters for each group: index 7 lies in the
// second group and 7 % 5 is 2, so it is "down call 2".
std::string CallName(int i) {
  const int f = i % kFloorCount;
  const char* group = i < kFloorCount ? "up" : i < 2 * kFloorCount ? "down" : "cabin";
  return std::string(group) + " call " + std::to_string(f);
}

}  // namespace

// ---- PositionBook ----

PositionBook::PositionBook(std::uint32_t capacity)
    : capacity_(capacity),
      slotCount_(std::bit_ceil(2 * static_cast<std::size_t>(std::max(capacity, 8u)))) {
  // calloc: pages untouched until a slot is used, and all of them 0.
  slots_ = static_cast<std::uint32_t*>(std::calloc(slotCount_, sizeof(std::uint32_t)));
  values_ = static_cast<std::uint64_t*>(
      std::calloc(static_cast<std::size_t>(capacity_) * kValues, sizeof(std::uint64_t)));
  // The destructor does not run when a constructor throws, so whichever table was obtained is
  // released here; free accepts a null pointer.
  if (!slots_ || !values_) {
    std::free(slots_);
    std::free(values_);
    throw std::bad_alloc();
  }
}

PositionBook::~PositionBook() {
  std::free(slots_);
  std::free(values_);
}

// Finds or adds a combination by linear probing. A row of values_ is filled before the
// compare-and-swap publishes its index, and slots are loaded with acquire, so a nonzero slot
// always leads to a finished row. A full book still finds the combinations it holds.
std::optional<std::uint32_t> PositionBook::Index(const ShaftState& shaft, bool add) {
  std::uint64_t v[kValues];
  // The raw bits are what is stored and compared, so 0.0 and -0.0 count as different positions.
  std::memcpy(&v[0], &shaft.cabinPosition, sizeof(double));
  for (int f = 0; f < kFloorCount; ++f) std::memcpy(&v[1 + f], &shaft.doorOpening[f], 8);
  constexpr std::uint64_t kOdd[kValues] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                                           0x165667b19e3779f9ull, 0xd6e8feb86659fd93ull,
                                           0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull};
  std::uint64_t h = 0;
  // Each place has its own multiplier, so the same opening at two floors adds different amounts.
  // Round doubles have their set bits near the top; the shift brings some of them down first.
  for (std::size_t k = 0; k < kValues; ++k) h += (v[k] ^ (v[k] >> 29)) * kOdd[k];
  h = Mix(h);
  std::optional<std::uint32_t> mine;  // an index taken and not yet published
  // The slot count is a power of two, so the mask wraps the index, and at least twice the
  // capacity, so the walk always meets an empty slot: a capacity of 16384 gets 32768 slots.
  for (std::size_t i = h & (slotCount_ - 1);; i = (i + 1) & (slotCount_ - 1)) {
    std::atomic_ref<std::uint32_t> slot(slots_[i]);
    std::uint32_t s = slot.load(std::memory_order_acquire);
    if (s == 0) {
      if (!add) return std::nullopt;
      if (!mine) {
        // Taken at most once in a call: after a lost swap, mine is offered again at the next empty
        // slot. The counter keeps rising when the book is full, hence the clamp in size().
        const std::uint32_t n = next_.fetch_add(1, std::memory_order_relaxed);
        if (n >= capacity_) return std::nullopt;
        std::memcpy(&values_[static_cast<std::size_t>(n) * kValues], v, sizeof v);
        mine = n;
      }
      if (slot.compare_exchange_strong(s, *mine + 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        return mine;
      // Another thread took the slot: s is what it wrote.
    }
    // Also reached after a lost swap. If the winner wrote the same combination, its index is
    // returned, so one combination never gets two indices.
    if (std::memcmp(&values_[static_cast<std::size_t>(s - 1) * kValues], v, sizeof v) == 0)
      return s - 1;  // an index taken by this thread and not published is simply never used
  }
}

// The index must have come from this book's Index; it is not checked.
void PositionBook::Fill(std::uint32_t index, ShaftState& shaft) const {
  const std::uint64_t* v = &values_[static_cast<std::size_t>(index) * kValues];
  std::memcpy(&shaft.cabinPosition, &v[0], sizeof(double));
  for (int f = 0; f < kFloorCount; ++f) std::memcpy(&shaft.doorOpening[f], &v[1 + f], 8);
}

// ---- StateLayout ----

unsigned StateLayout::Add(std::string name, std::uint64_t range) {
  Field f{std::move(name), range, BitsFor(range)};
  // The first word holds kFirstWordBits, every later one 64; a field may run into the next.
  const std::size_t word = bits_ < kFirstWordBits ? 0 : 1 + (bits_ - kFirstWordBits) / 64;
  // With bits_ at 60, a 7-bit field gets word 0, shift 60 and room 2. bits_ then becomes 67, and
  // the next field starts in word 1 at shift (67 - 62) % 64 = 5.
  const std::size_t shift = word == 0 ? bits_ : (bits_ - kFirstWordBits) % 64;
  const std::size_t room = (word == 0 ? kFirstWordBits : 64) - shift;
  f.word = static_cast<std::uint8_t>(f.bits == 0 ? 0 : word);
  f.shift = static_cast<std::uint8_t>(f.bits == 0 ? 0 : shift);
  f.low = static_cast<std::uint8_t>(std::min<std::size_t>(room, f.bits));
  bits_ += f.bits;
  fields_.push_back(std::move(f));
  return static_cast<unsigned>(fields_.size() - 1);
}

// Adds the fields in the order in which Pack writes and Unpack reads them. A field added, moved or
// dropped here needs the same change in both.
StateLayout::StateLayout(const Simulator& start, const KeyBounds& bounds) {
  const Timeouts& t = start.timeouts();
  const ShaftState& sh = start.shaft();
  const RunRecord& r = start.record();
  auto atLeast = [](std::int64_t bound, std::int64_t value) { return std::max(bound, value); };

  Add("automata", 125);
  Add("floor counter", kFloorCount);
  Add("indicator", 3);
  Add("accelerated flag", 2);
  // A flag that is off at the start gets range 1, and Pack then refuses a state in which it is on.
  Add("new-calls flag", sh.newCallsFlag ? 2 : 1);
  // Stored one higher, to make room for -1: with TInactive 10 and a start value of 0, the timer's
  // -1..9 become 0..10, a range of 11.
  Add("inactivity timer",
      static_cast<std::uint64_t>(atLeast(t.TInactive - 1, sh.inactivityTimer) + 2));
  Add("doors timer",
      static_cast<std::uint64_t>(
          atLeast(std::max(t.TDoorsTimeout, t.TWaitTimeout) - 1, sh.doorsTimer) + 1));
  // There is no up button at the top floor, and no down button at the bottom.
  for (int i = 0; i < 3 * kFloorCount; ++i)
    if ((i != UpCall(kTopFloor) && i != DownCall(kBottomFloor)) || sh.callStore[i] != 0)
      callMask_ |= 1u << i;
  // All 15 bits are kept, so a call's bit number is its index in the store. Calls that cannot
  // occur are caught in Pack by callMask_, not by this range.
  Add("calls", std::uint64_t{1} << (3 * kFloorCount));
  // A box may differ from its call later only if it already does at the start. When none does, the
  // field's range shrinks to 1.
  for (int k = 0; k < kFloorCount; ++k)
    if (r.cabinCallBoxes[k] != (sh.callStore[CabinCall(k)] != 0)) boxMask_ |= 1u << k;
  Add("boxes against their cabin calls", boxMask_ ? std::uint64_t{1} << kFloorCount : 1);

  std::uint32_t present = 0;
  std::int64_t patience = bounds.patience;
  std::int64_t entry = 0;
  for (int f = 0; f < kFloorCount; ++f)
    for (const auto& h : start.floorQueue(f)) {
      ++present;
      patience = std::max<std::int64_t>(patience, h->waitFor);
    }
  // Riders count towards the slots, but their patience is not looked at, because Pack writes 0 for
  // it.
  present += static_cast<std::uint32_t>(start.cabinList().Count());
  for (const auto& h : start.pendingList()) {
    ++present;
    // Settled by the start alone. With nobody scheduled, the entry field is left out and Pack
    // refuses places from kPending up.
    pending_ = true;
    patience = std::max<std::int64_t>(patience, h->waitFor);
    entry = std::max<std::int64_t>(
        entry, static_cast<std::int64_t>(h->enterModelAt) - static_cast<std::int64_t>(r.modelTime));
  }
  passengers_ = std::max(bounds.passengers, present);
  const std::int64_t countdown = start.enterExitTimer();
  // Without passengers THuman plays no part, and the range ends at the start's own countdown.
  Add("entering/exiting countdown",
      static_cast<std::uint64_t>((passengers_ > 0 ? atLeast(t.THuman, countdown) : countdown) + 1));
  // Range 1 admits only a difference of 0, so these three fields cost no bits and act as checks:
  // Pack fails, naming the field, when a counter and its list disagree.
  Add("passengers on floors against the queues", 1);
  Add("passengers scheduled against their list", 1);
  Add("passengers in the lift against the cabin", 1);
  // The slots all have the same ranges, since a slot may hold a passenger of any kind or nobody.
  for (std::uint32_t s = 0; s < passengers_; ++s) {
    const std::string p = "passenger " + std::to_string(s + 1) + "'s ";
    Add(p + "place", pending_ ? kPending + kFloorCount : kPending);
    Add(p + "target", kFloorCount);
    Add(p + "patience", static_cast<std::uint64_t>(patience) + 1);
    if (pending_) Add(p + "steps to entry", static_cast<std::uint64_t>(entry) + 1);
  }
  serve_ = bounds.serveSteps > 0;
  if (serve_) {
    Add("watched call", Watch::kNone + 1);
    // Holds the ages 0..serveSteps-1; a watch that has reached the limit cannot be packed.
    Add("watched call's wait", bounds.serveSteps);
  }
  // The positions take what the words leave, and at least 14 bits.
  constexpr std::size_t kMinPositionBits = 14, kMaxPositionBits = 22;
  auto room = [](std::size_t words) { return kFirstWordBits + 64 * (words - 1); };
  const std::size_t wanted = bounds.positionBits ? bounds.positionBits : kMinPositionBits;
  while (room(words_) < bits_ + wanted) ++words_;
  // With 110 bits used and no size asked for, two words (126 bits) hold the minimum of 14, and the
  // position gets the 16 left, a capacity of 65536. With 70 bits used, 56 would be left and the
  // cap of 22 applies.
  const std::size_t positionBits =
      bounds.positionBits ? bounds.positionBits
                          : std::min<std::size_t>(kMaxPositionBits, room(words_) - bits_);
  positionCapacity_ = static_cast<std::uint32_t>(1u << positionBits);
  Add("cabin and doors position", positionCapacity_);
}

// On false the key may be partly written and must not be used.
bool StateLayout::Pack(const Simulator& sim, const Watch& watch, PositionBook& book, StateKey& key,
                       std::string* fault, bool addPositions) const {
  // Words past the layout's end stay 0, so comparing whole keys compares only what was packed.
  key = StateKey();
  Writer w(fields_, key, fault);
  const AutomatonA0& a0 = sim.A0();
  const ShaftState& sh = sim.shaft();
  const RunRecord& r = sim.record();
  const std::int32_t states[3] = {a0.state(), a0.A1().state(), a0.A2().state()};
  // Checked one by one, because the combined number could hide a bad state: 0, 0, 5 would give 5,
  // the same as 0, 1, 0.
  for (std::int32_t s : states)
    if (s < 0 || s > 4) {
      if (fault) *fault = "an automaton's state is " + std::to_string(s) + ", outside 0..4";
      return false;
    }
  // Three base-5 digits: the states 1, 2, 3 give 25 + 10 + 3 = 38, which Unpack divides back.
  if (!w.Put(states[0] * 25 + states[1] * 5 + states[2])) return false;
  if (!w.Put(sh.floorCounter) || !w.Put(sh.indicator) || !w.Put(sh.accelerated ? 1 : 0) ||
      !w.Put(sh.newCallsFlag ? 1 : 0) || !w.Put(std::int64_t{sh.inactivityTimer} + 1) ||
      !w.Put(sh.doorsTimer))
    return false;
  // Without branches: which counters are set follows no pattern a branch could learn.
  std::uint32_t calls = 0;
  for (int i = 0; i < 3 * kFloorCount; ++i)
    calls |= static_cast<std::uint32_t>(sh.callStore[i] != 0) << i;
  if (calls & ~callMask_) {
    if (fault)
      *fault = "a call is set that has no button (" +
               CallName(std::countr_zero(calls & ~callMask_)) + ")";
    return false;
  }
  std::uint32_t boxes = 0;
  // Bit k is set where the box and its cabin call differ; Unpack applies the same comparison again
  // to get the box back.
  for (int k = 0; k < kFloorCount; ++k)
    boxes |= (static_cast<std::uint32_t>(r.cabinCallBoxes[k]) ^ (calls >> CabinCall(k) & 1u)) << k;
  if (boxes & ~boxMask_) {
    if (fault) *fault = "a cabin-call box differs from its cabin call";
    return false;
  }
  if (!w.Put(calls) || !w.Put(boxes)) return false;
  if (!w.Put(sim.enterExitTimer())) return false;

  std::size_t onFloors = 0;
  for (int f = 0; f < kFloorCount; ++f) onFloors += sim.floorQueue(f).Count();
  // Both sides are widened and signed before subtracting, so a counter below its list's size gives
  // a negative number, which Put refuses.
  if (!w.Put(static_cast<std::int64_t>(r.menOnFloors) - static_cast<std::int64_t>(onFloors)) ||
      !w.Put(static_cast<std::int64_t>(r.menWaiting) -
             static_cast<std::int64_t>(sim.pendingList().Count())) ||
      !w.Put(static_cast<std::int64_t>(r.menInLift) -
             static_cast<std::int64_t>(sim.cabinList().Count())))
    return false;

  const std::size_t present = onFloors + sim.pendingList().Count() + sim.cabinList().Count();
  // Must come before the slots are written: one passenger too many would be put into the fields
  // that follow them.
  if (present > passengers_) {
    if (fault)
      *fault = "the model holds " + std::to_string(present) + " passengers, more than the " +
               std::to_string(passengers_) + " the state has room for";
    return false;
  }
  auto passenger = [&](std::uint64_t place, std::int64_t target, std::int64_t patience,
                       std::int64_t entry) {
    if (!w.Put(static_cast<std::int64_t>(place)) || !w.Put(target) || !w.Put(patience))
      return false;
    return !pending_ || w.Put(entry);
  };
  for (int f = 0; f < kFloorCount; ++f)
    for (const auto& h : sim.floorQueue(f)) {
      // Only the queue's floor goes into the key, so a passenger whose own floor differs would
      // come back changed.
      if (h->currentFloor != f) {
        if (fault) *fault = "a passenger stands in another floor's queue";
        return false;
      }
      if (!passenger(kQueue + static_cast<std::uint64_t>(f), h->targetFloor, h->waitFor, 0))
        return false;
    }
  // Riders differ only by their targets: the cabin is kept as its targets, in order.
  std::array<std::uint8_t, 64> targets{};
  std::vector<std::uint8_t> many;
  std::uint8_t* riders = targets.data();
  const std::size_t riding = sim.cabinList().Count();
  // Up to 64 riders are sorted on the stack; the vector allocates only beyond that.
  if (riding > targets.size()) {
    many.resize(riding);
    riders = many.data();
  }
  std::size_t n = 0;
  for (const auto& h : sim.cabinList()) riders[n++] = h->targetFloor;
  // Cabins that differ only in boarding order get the same key: targets 3, 1, 3 and 3, 3, 1 both
  // become 1, 3, 3.
  std::sort(riders, riders + n);
  for (std::size_t i = 0; i < n; ++i)
    if (!passenger(kInCabin, riders[i], 0, 0)) return false;
  // Entry is kept as steps from now, so the same situation at another time packs alike: entering
  // at 120 when it is 100 gives 20. An entry time already past is negative and refused.
  for (const auto& h : sim.pendingList())
    if (!passenger(
            kPending + h->currentFloor, h->targetFloor, h->waitFor,
            static_cast<std::int64_t>(h->enterModelAt) - static_cast<std::int64_t>(r.modelTime)))
      return false;
  // Empty slots are written too, which brings the writer to the fields after them.
  for (std::size_t s = present; s < passengers_; ++s)
    if (!passenger(kNowhere, 0, 0, 0)) return false;

  if (serve_ && (!w.Put(watch.call) || !w.Put(watch.age))) return false;
  // Asked for last, so that a state refused by the checks above adds nothing to the book.
  const std::optional<std::uint32_t> position = book.Index(sh, addPositions);
  if (!position && !addPositions) {
    if (fault) *fault = "the cabin and the doors stand where the search never found them";
    return false;
  }
  if (!position) {
    if (fault)
      *fault = "the cabin and the doors took more than " + std::to_string(book.capacity()) +
               " different positions";
    return false;
  }
  // Fails if the book was made larger than positionCapacity() and handed out an index beyond the
  // field.
  if (!w.Put(*position)) return false;
  w.Finish();
  return true;
}

void StateLayout::Unpack(const StateKey& key, const PositionBook& book, ModelSnapshot& into,
                         Watch& watch) const {
  Reader r(fields_, key);
  const auto automata = static_cast<std::int32_t>(r.Get());
  const std::int32_t states[3] = {automata / 25, automata / 5 % 5, automata % 5};
  AutomatonSnapshot* snapshots[3] = {&into.a0, &into.a1, &into.a2};
  for (int i = 0; i < 3; ++i) {
    snapshots[i]->state = snapshots[i]->previousState = states[i];
    snapshots[i]->arc = -1;
  }
  ShaftState& sh = into.shaft;
  sh.floorCounter = static_cast<std::int32_t>(r.Get());
  sh.indicator = static_cast<std::int32_t>(r.Get());
  sh.accelerated = r.Get() != 0;
  sh.newCallsFlag = r.Get() != 0;
  sh.inactivityTimer = static_cast<std::int32_t>(r.Get()) - 1;
  sh.doorsTimer = static_cast<std::uint32_t>(r.Get());
  sh.controllerTimer = 0;
  const auto calls = static_cast<std::uint32_t>(r.Get());
  // The counter's size is not restored: a counter of 3 comes back as 1.
  for (int i = 0; i < 3 * kFloorCount; ++i) sh.callStore[i] = calls >> i & 1u;
  const auto boxes = static_cast<std::uint32_t>(r.Get());
  for (int k = 0; k < kFloorCount; ++k)
    into.record.cabinCallBoxes[k] = ((calls >> CabinCall(k) & 1u) != 0) != ((boxes >> k & 1u) != 0);
  into.enterExitTimer = static_cast<std::uint32_t>(r.Get());
  // The values are dropped, but the reader has to step past them; the counters are set from the
  // list sizes below.
  for (int i = 0; i < 3; ++i) r.Get();  // the counters agree with the lists

  for (auto& q : into.floorQueues) q.clear();
  into.cabin.clear();
  into.pending.clear();
  const std::uint32_t now = into.record.modelTime;
  for (std::uint32_t s = 0; s < passengers_; ++s) {
    const std::uint64_t place = r.Get();
    Human h;
    h.name = kPassengerName;
    h.targetFloor = static_cast<std::uint8_t>(r.Get());
    h.waitFor = static_cast<std::uint32_t>(r.Get());
    // All of a slot's fields are read before an empty one is skipped, or the reader would fall out
    // of step.
    const std::uint64_t entry = pending_ ? r.Get() : 0;
    h.enterModelAt = h.boardedAt = now;
    if (place == kNowhere) continue;
    if (place < kInCabin) {
      h.currentFloor = static_cast<std::uint8_t>(place - kQueue);
      into.floorQueues[h.currentFloor].push_back(h);
    } else if (place == kInCabin) {
      // The key does not say where a rider boarded, so a floor other than the target is chosen:
      // the bottom one, or the one above it when the target is the bottom.
      h.currentFloor = h.targetFloor == kBottomFloor ? kBottomFloor + 1 : kBottomFloor;
      into.cabin.push_back(h);
    } else {
      h.currentFloor = static_cast<std::uint8_t>(place - kPending);
      // Steps are counted from the snapshot's time, which need not be the time at which the state
      // was packed.
      h.enterModelAt = now + static_cast<std::uint32_t>(entry);
      into.pending.push_back(h);
    }
  }
  std::uint32_t onFloors = 0;
  for (const auto& q : into.floorQueues) onFloors += static_cast<std::uint32_t>(q.size());
  into.record.menOnFloors = onFloors;
  into.record.menWaiting = static_cast<std::uint32_t>(into.pending.size());
  into.record.menInLift = static_cast<std::uint32_t>(into.cabin.size());
  if (serve_) {
    watch.call = static_cast<std::uint8_t>(r.Get());
    watch.age = static_cast<std::uint32_t>(r.Get());
  } else {
    watch = Watch();
  }
  book.Fill(static_cast<std::uint32_t>(r.Get()), sh);
}

std::string StateLayout::Describe(const StateKey& key) const {
  Reader r(fields_, key);
  std::string out;
  // Prints the values as packed: an inactivity timer of -1 shows as 0, and the calls as one number
  // with a bit for each.
  for (const Field& f : fields_) out += f.name + "=" + std::to_string(r.Get()) + "\n";
  return out;
}

}  // namespace vantrel::session
