/*
 * Records the commands given to a simulation so that an earlier moment can be shown again, by
 * restoring a checkpoint and replaying from there. commands_ is in time order with successive
 * steps merged into runs, and a Position is an index into it plus a number of steps into that run.
 * New commands go at the end, so after a move back Cut has to drop the later ones first, while
 * Note inserts without cutting. BeginGoto prepares a move and AdvanceGoto carries it out in
 * portions. The simulator holds the protocol text numbered text_; the others wait in texts_ or in
 * archive_.
 */
#include "session/History.h"

#include <algorithm>
#include <utility>

#include "session/Scenario.h"

namespace vantrel::session {

History::History(Simulator& sim, Apply apply, Spacing spacing)
    : sim_(sim), apply_(std::move(apply)), spacing_(spacing) {
  // An interval of 0 would make grid_ 0, and BeforeStep takes a remainder by it.
  spacing_.interval = std::max(spacing_.interval, 1u);
  // The first checkpoint is never thinned out, so a limit below 2 would leave no place for
  // another.
  spacing_.maxCheckpoints = std::max<std::size_t>(spacing_.maxCheckpoints, 2);
  Begin();
}

// Starts a new history at the simulator's present moment. earlier_ is not cleared, because it
// holds the lines BeforeReset saved from the histories before this one.
void History::Begin() {
  move_.reset();
  commands_.clear();
  humans_.clear();
  rands_.clear();
  fulls_.clear();
  conditions_.clear();
  checkpoints_.clear();
  // Cleared texts kept for moves back give their space back at once.
  DropTextsAfter(0);
  texts_.resize(1);
  if (!texts_[0].bytes) texts_[0].bytes.emplace();
  texts_[0].bytes->release();
  archive_.release();
  text_ = 0;
  cur_ = {};
  first_ = latest_ = sim_.record().modelTime;
  grid_ = spacing_.interval;
  // The list must not be empty: BeforeStep reads its last entry, and BeginGoto counts on one at
  // the very start.
  TakeCheckpoint(cur_);
}

// At the latest moment the simulator's clock is the answer; after a move back it shows an earlier
// time, and the value BeginGoto saved is used.
std::uint32_t History::Latest() const { return AtLatest() ? sim_.record().modelTime : latest_; }

// Keeps the length of the protocol text and not its bytes; ShowText cuts the kept text back to
// that length on return.
void History::TakeCheckpoint(Position at) {
  checkpoints_.push_back(
      {at, text_, sim_.protocol().Size(), sim_.protocol().Full(), sim_.Snapshot()});
  if (checkpoints_.size() > spacing_.maxCheckpoints) WidenGrid();
}

// Doubles the spacing until the checkpoints fit the limit, dropping those off the new grid. With a
// limit of 4 and checkpoints 0, 100, 200, 300 and 400 steps after the start, a grid of 100 becomes
// 200 and leaves 0, 200 and 400. The test on grid_ stops the doubling before it would overflow.
void History::WidenGrid() {
  while (checkpoints_.size() > spacing_.maxCheckpoints && grid_ <= UINT32_MAX / 2) {
    grid_ *= 2;
    std::size_t kept = 1;  // the first, at the start of the history, always stays
    for (std::size_t i = 1; i < checkpoints_.size(); ++i) {
      if ((checkpoints_[i].model.record.modelTime - first_) % grid_ != 0) continue;
      if (kept != i) checkpoints_[kept] = std::move(checkpoints_[i]);
      ++kept;
    }
    checkpoints_.resize(kept);
  }
}

// Drops what lies after the moment shown and returns the break and unbreak commands among it. They
// are unpacked first, while their entries still exist.
std::vector<Command> History::Cut() {
  move_.reset();
  std::vector<Command> notes;
  if (AtLatest()) return notes;
  for (std::size_t i = cur_.command + (cur_.offset > 0 ? 1 : 0); i < commands_.size(); ++i)
    if (commands_[i].kind == Kind::kBreak || commands_[i].kind == Kind::kUnbreak)
      notes.push_back(Unpack(commands_[i]));
  if (cur_.offset > 0) {
    // The moment lies inside a run, which is shortened to the steps made: a run of 10 shown after
    // 4 becomes a run of 4.
    commands_[cur_.command].value = cur_.offset;
    commands_.resize(cur_.command + 1);
  } else {
    commands_.resize(cur_.command);
  }
  // The side lists keep what the commands left still point to.
  auto lastOf = [this](Kind kind) -> std::size_t {
    for (std::size_t i = commands_.size(); i-- > 0;)
      if (commands_[i].kind == kind) return commands_[i].value + 1;
    return 0;
  };
  // Entries join these lists in the order of their commands, so the last command left of a kind
  // tells how long its list must stay. conditions_ is not cut, since Note and
  // SpareFromLaterUnbreakAll can add entries for commands in the middle.
  humans_.resize(lastOf(Kind::kHuman));
  rands_.resize(lastOf(Kind::kRand));
  fulls_.resize(lastOf(Kind::kFull));
  while (!checkpoints_.empty() && checkpoints_.back().at > cur_) checkpoints_.pop_back();
  DropTextsAfter(text_);
  cur_ = End();
  return notes;
}

// Removes the break and unbreak commands after the moment shown for which drop returns true. cur_
// stays valid because nothing before it is removed.
void History::DropLaterNotes(const std::function<bool(const Command&)>& drop) {
  const std::size_t from = cur_.command + (cur_.offset > 0 ? 1 : 0);
  std::vector<std::size_t> gone;
  for (std::size_t i = from; i < commands_.size(); ++i)
    if ((commands_[i].kind == Kind::kBreak || commands_[i].kind == Kind::kUnbreak) &&
        drop(Unpack(commands_[i])))
      gone.push_back(i);
  // Erasing from the back keeps the remaining indices right. Checkpoints then move down by the
  // number of dropped commands before them: with 3 and 5 gone, one at command 7 moves to 5.
  for (std::size_t j = gone.size(); j-- > 0;)
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(gone[j]));
  // Checkpoints stand at steps, never at a dropped command.
  for (Checkpoint& k : checkpoints_)
    k.at.command -= static_cast<std::size_t>(
        std::lower_bound(gone.begin(), gone.end(), k.at.command) - gone.begin());
}

// Walks all commands from the start, following which conditions are set. An unbreak without a
// condition that comes after the moment shown and would remove spared is replaced by one unbreak
// for each other condition: with a, b and c set and b spared, by those for a and c.
void History::SpareFromLaterUnbreakAll(const std::function<std::string(const Command&)>& key,
                                       const std::string& spared) {
  const std::size_t from = cur_.command + (cur_.offset > 0 ? 1 : 0);
  std::vector<std::string> set;  // the conditions set, as the commands so far leave them
  for (std::size_t i = 0; i < commands_.size();) {
    const std::size_t at = i++;
    if (commands_[at].kind != Kind::kBreak && commands_[at].kind != Kind::kUnbreak) continue;
    const Command c = Unpack(commands_[at]);
    if (c.kind == Kind::kBreak || !c.condition.empty()) {
      const std::string k = key(c);
      const auto it = std::find(set.begin(), set.end(), k);
      if (c.kind == Kind::kBreak && it == set.end()) set.push_back(k);
      if (c.kind == Kind::kUnbreak && it != set.end()) set.erase(it);
      continue;
    }
    const bool keeps = std::find(set.begin(), set.end(), spared) != set.end();
    // Commands before the moment shown are left as they are, and so is an unbreak that does not
    // touch spared.
    if (at < from || !keeps) {
      set.clear();
      continue;
    }
    std::vector<Recorded> unbreaks;
    for (const std::string& k : set) {
      if (k == spared) continue;
      Recorded r = commands_[at];
      r.value = static_cast<std::uint32_t>(conditions_.size());
      // The key itself is stored as the condition, so key must return text that can stand as one.
      conditions_.push_back(k);
      unbreaks.push_back(r);
    }
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(at));
    commands_.insert(commands_.begin() + static_cast<std::ptrdiff_t>(at), unbreaks.begin(),
                     unbreaks.end());
    // Checkpoints stand at steps, never at the command replaced.
    for (Checkpoint& k : checkpoints_)
      if (k.at.command > at) k.at.command = k.at.command + unbreaks.size() - 1;
    // Continues after the inserted commands; their effect is already in set, where spared alone
    // remains.
    i = at + unbreaks.size();
    set.assign(1, spared);
  }
}

// Gives the conditions set after the whole list of commands, including those later than the moment
// shown. Setting one again keeps its place; removing it and setting it anew moves it to the end.
std::vector<std::string> History::BreakpointsNoted(
    const std::function<std::string(const Command&)>& key) const {
  std::vector<std::string> set;
  for (const Recorded& r : commands_) {
    if (r.kind != Kind::kBreak && r.kind != Kind::kUnbreak) continue;
    const Command c = Unpack(r);
    if (c.kind == Kind::kUnbreak && c.condition.empty()) {
      set.clear();
      continue;
    }
    const std::string k = key(c);
    const auto it = std::find(set.begin(), set.end(), k);
    if (c.kind == Kind::kBreak && it == set.end()) set.push_back(k);
    if (c.kind == Kind::kUnbreak && it != set.end()) set.erase(it);
  }
  return set;
}

// Returns a view and not a copy, good only until the archive or the buffer changes. The text shown
// and those after it give nothing, as the simulator holds the bytes of the one shown.
std::optional<std::string_view> History::KeptTextBytes(std::size_t t) const {
  if (t >= text_ || t >= texts_.size()) return std::nullopt;
  const KeptText& k = texts_[t];
  // The archive's copy is whole; a buffer brought back from it may hold only what fitted.
  if (k.inArchive && k.offset + k.length <= archive_.size())
    return archive_.View().substr(k.offset, k.length);
  if (k.bytes && !k.inArchive) return k.bytes->View();
  return std::nullopt;
}

// Pack stamps the command with the present model time. PositionOf searches by that time, so
// commands may be added here only at the latest moment.
void History::Push(const Command& c) {
  commands_.push_back(Pack(c));
  cur_ = End();
}

void History::Record(const Command& c) { Push(c); }

// Inserts a command at the moment shown and keeps everything after it. Inside a run the run is
// split: 10 steps from time 100, shown after 4, become 4 steps from 100, the note, and 6 steps
// from 104.
void History::Note(const Command& c) {
  if (AtLatest()) {
    Push(c);
    return;
  }
  const Position at = cur_;
  Recorded r = Pack(c);
  std::size_t index = at.command;
  std::size_t shift = 1;
  if (at.offset > 0) {
    // Inside a run of steps: it splits there, the note between its halves.
    Recorded second = commands_[at.command];
    second.time += at.offset;
    second.value -= at.offset;
    commands_[at.command].value = at.offset;
    commands_.insert(commands_.begin() + static_cast<std::ptrdiff_t>(at.command) + 1, second);
    index = at.command + 1;
    shift = 2;
  }
  commands_.insert(commands_.begin() + static_cast<std::ptrdiff_t>(index), r);
  for (Checkpoint& k : checkpoints_) {
    if (k.at.command < at.command) continue;
    if (k.at.command > at.command || at.offset == 0) {
      k.at.command += shift;
    } else if (k.at.offset >= at.offset) {
      // A checkpoint at or after the split now belongs to the second half: with a split after 4
      // steps, offset 7 becomes offset 3, two commands further on.
      k.at.command += shift;
      k.at.offset -= at.offset;
    }
  }
  cur_ = {index + 1, 0};
}

// Has to run before the model steps, since both the checkpoint and the time of a new run are taken
// from the model as it stands.
void History::BeforeStep() {
  const bool merge = !commands_.empty() && commands_.back().kind == Kind::kStep;
  const Position at = merge ? Position{commands_.size() - 1, commands_.back().value} : End();
  const std::uint32_t now = sim_.record().modelTime;
  // The second test prevents another checkpoint at a time that already has one, such as the start
  // of the history.
  if ((now - first_) % grid_ == 0 && now > checkpoints_.back().model.record.modelTime)
    TakeCheckpoint(at);
  if (merge)
    commands_.back().value += 1;
  else
    Push(Command::Step(1));
}

void History::Clear() {
  Push(Command::Clear());
  // The slot for the next text is added before a reference into texts_ is taken, as growing the
  // list may move its elements. The cleared text goes to the slot of the text that ends here.
  texts_.emplace_back().bytes.emplace();
  sim_.ClearProtocolInto(*texts_[text_].bytes);
  ++text_;
  ArchiveOld();
}

// Texts after `text` go, and their space with them. The text shown may grow from here on, so
// its copy in the archive, if any, is no longer its own; the archive gives back what only the
// dropped texts used.
void History::DropTextsAfter(std::size_t text) {
  if (texts_.size() > text + 1) texts_.resize(text + 1);
  if (text < texts_.size()) texts_[text].inArchive = false;
  // Finds the last archive byte that a remaining copy uses: with copies ending at 300 and 500 in
  // an archive of 800, it is cut to 500.
  std::size_t end = 0;
  for (const KeptText& k : texts_)
    if (k.inArchive) end = std::max(end, k.offset + k.length);
  if (end < archive_.size()) archive_.truncate(end);
}

// Goes from the newest text to the oldest and leaves kOpenTexts of them in buffers of their own,
// not counting the one shown. Older ones are copied to the archive, unless a copy is there
// already, and lose their buffer.
void History::ArchiveOld() {
  std::size_t open = 0;
  for (std::size_t t = texts_.size(); t-- > 0;) {
    KeptText& k = texts_[t];
    if (t == text_ || !k.bytes) continue;
    if (++open <= kOpenTexts) continue;
    if (!k.inArchive) {
      if (archive_.fd() < 0 && archive_.size() == 0) archive_.UseStoreOf(*k.bytes);
      const std::string_view bytes = k.bytes->View();
      const std::size_t at = archive_.size();
      archive_.append(bytes);
      if (archive_.size() != at + bytes.size()) {
        archive_.truncate(at);  // no room in the archive: it keeps its own buffer
        continue;
      }
      k.inArchive = true;
      k.offset = at;
      k.length = bytes.size();
    }
    k.bytes.reset();
  }
}

// Brings a text back from the archive when its buffer is gone. inArchive stays set, so ArchiveOld
// can later drop the buffer without copying the text again.
ByteBuffer& History::Open(std::size_t text) {
  KeptText& k = texts_[text];
  if (!k.bytes) {
    k.bytes.emplace();
    k.bytes->UseStoreOf(archive_);
    k.bytes->append(archive_.View().substr(k.offset, k.length));
  }
  return *k.bytes;
}

// Saves the lines up to the moment shown, followed by the reset itself. It must run before Begin,
// which clears the commands.
void History::BeforeReset() {
  AppendLines(earlier_, cur_, nullptr);
  WriteCommand(Command::Reset(), earlier_);
}

// Needs k >= first_, which BeginGoto checks; otherwise the search finds no command and the index
// wraps. With 10 steps from time 0, a call at 10 and 5 steps from 10, k = 12 gives command 2,
// offset 2, and k = 10 gives the moment after the call.
History::Position History::PositionOf(std::uint32_t k) const {
  if (k >= Latest()) return End();
  // The step command whose steps cover k: the last command made at a time up to k.
  auto it = std::upper_bound(commands_.begin(), commands_.end(), k,
                             [](std::uint32_t t, const Recorded& r) { return t < r.time; });
  const std::size_t i = static_cast<std::size_t>(it - commands_.begin()) - 1;
  return {i, k - commands_[i].time};
}

void History::ShowText(std::size_t text, std::size_t length) {
  if (text != text_) {
    ByteBuffer& shown = Open(text);
    // The text shown is put away in its own slot before the wanted one comes in.
    sim_.ExchangeProtocolText(*texts_[text_].bytes);
    sim_.ExchangeProtocolText(shown);
    // Set before ArchiveOld, which skips the shown text by this number.
    text_ = text;
    ArchiveOld();
  }
  sim_.SetProtocolLength(length);
}

// Replays the recorded commands from `at` towards `to`.
std::uint64_t History::Replay(Position& at, Position to, std::uint32_t watchFrom,
                              const std::function<void()>& afterStep, std::uint64_t budget) {
  // The return value counts the steps made, and at is left where the replay stopped. A command
  // other than a step at to.command is not made, as the position stands before it.
  std::uint64_t made = 0;
  for (std::size_t i = at.command; i <= to.command && i < commands_.size(); ++i) {
    const Recorded& r = commands_[i];
    if (r.kind == Kind::kStep) {
      const std::uint32_t begin = i == at.command ? at.offset : 0;
      const std::uint32_t end = i == to.command ? to.offset : r.value;
      for (std::uint32_t s = begin; s < end; ++s) {
        // Stopped before a step, every command of the moment reached has been made.
        if (made >= budget) {
          at = {i, s};
          return made;
        }
        sim_.OnStep();
        ++made;
        // The callback hears only of moments after watchFrom; steps before that just bring the
        // model there.
        if (afterStep && sim_.record().modelTime > watchFrom) afterStep();
      }
    } else if (i < to.command) {
      // A clear is not carried out again: the text after it already has a slot, so that one is
      // shown, cut to nothing, and grows again from the replay.
      if (r.kind == Kind::kClear)
        ShowText(text_ + 1, 0);
      else
        apply_(Unpack(r));
    }
  }
  at = to;
  return made;
}

// Counts what Replay would make between two positions: from 3 steps into a run of 10 to 5 steps
// into the next run is 7 + 5 = 12.
std::uint64_t History::StepsBetween(Position from, Position to) const {
  std::uint64_t n = 0;
  for (std::size_t i = from.command; i <= to.command && i < commands_.size(); ++i) {
    const Recorded& r = commands_[i];
    if (r.kind != Kind::kStep) continue;
    const std::uint32_t begin = i == from.command ? from.offset : 0;
    const std::uint32_t end = i == to.command ? to.offset : r.value;
    if (end > begin) n += end - begin;
  }
  return n;
}

bool History::Goto(std::uint32_t k, std::uint32_t lead, const std::function<void()>& afterStep) {
  if (!BeginGoto(k, lead, afterStep)) return false;
  AdvanceGoto(UINT64_MAX);
  return true;
}

// Returns false and changes nothing when k lies outside the history. Otherwise the model stands at
// the start of the replay afterwards, and AdvanceGoto has to bring it to k.
bool History::BeginGoto(std::uint32_t k, std::uint32_t lead, std::function<void()> afterStep) {
  if (k < first_ || k > Latest()) return false;
  // Saved before the model goes back, as its clock will then no longer tell the latest time.
  if (AtLatest()) latest_ = sim_.record().modelTime;
  const Position target = PositionOf(k);
  if (target == cur_ && !afterStep) {
    move_ = Move{cur_, target, k, {}, 0, 0};
    return true;
  }
  // The replay starts at the nearest checkpoint before the last `lead` steps into k, so that
  // they are run again and whoever watches the automata sees them; the moment shown serves
  // when it is nearer.
  const std::uint32_t watchFrom = k - std::min(std::max(lead, 1u), k - first_);
  const Position before = watchFrom < k ? PositionOf(watchFrom) : target;
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), before,
                             [](const Position& p, const Checkpoint& c) { return p < c.at; });
  const Checkpoint& from = *(it - 1);
  Position start = cur_;
  // The moment shown can serve only if it lies between that checkpoint and the start of the
  // watched steps; from a later one the model cannot run backwards.
  if (!(cur_ <= before && from.at <= cur_)) {
    sim_.Restore(from.model);
    ShowText(from.text, from.length);
    if (from.full) sim_.FillProtocolAt(from.length);
    start = from.at;
  }
  cur_ = start;
  move_ = Move{start, target, watchFrom, std::move(afterStep), 0, StepsBetween(start, target)};
  return true;
}

// Makes at most budget steps, but at least one, so repeated calls always arrive. Returns true once
// the target is reached or when no move is under way.
bool History::AdvanceGoto(std::uint64_t budget) {
  if (!move_) return true;
  move_->done += Replay(move_->at, move_->target, move_->watchFrom, move_->afterStep,
                        std::max<std::uint64_t>(budget, 1));
  // Kept in step with the model after each portion, so that StopGoto can leave the move where it
  // stands.
  cur_ = move_->at;
  if (move_->at != move_->target) return false;
  move_.reset();
  return true;
}

void History::StopGoto() { move_.reset(); }

// Writes the commands before to; a run that to lies in is written with only the steps up to it.
// altered, when given, grows by one for each command that WriteCommand reports as not exact.
void History::AppendLines(std::string& out, Position to, std::size_t* altered) const {
  for (std::size_t i = 0; i < commands_.size() && Position{i, 0} < to; ++i) {
    const Recorded& r = commands_[i];
    bool exact;
    if (r.kind == Kind::kStep && i == to.command)
      exact = WriteCommand(Command::Step(to.offset), out);
    else
      exact = WriteCommand(Unpack(r), out);
    if (!exact && altered) ++*altered;
  }
}

std::string History::ScenarioLines(std::size_t* altered) const {
  std::string out = earlier_;
  AppendLines(out, cur_, altered);
  return out;
}

std::size_t History::HeapBytes() const {
  std::size_t n = commands_.size() * sizeof(Recorded) + earlier_.capacity() +
                  fulls_.capacity() * sizeof(std::uint64_t) +
                  humans_.capacity() * sizeof(HumanValues) +
                  rands_.capacity() * sizeof(std::vector<int>) +
                  checkpoints_.capacity() * sizeof(Checkpoint) + texts_.size() * sizeof(KeptText);
  // An estimate: a name of up to 15 characters is taken to lie inside the string object, without
  // heap space of its own.
  for (const HumanValues& h : humans_) n += h.name.capacity() > 15 ? h.name.capacity() : 0;
  for (const std::vector<int>& v : rands_) n += v.capacity() * sizeof(int);
  for (const std::string& t : conditions_) n += sizeof(std::string) + t.capacity();
  for (const Checkpoint& c : checkpoints_) n += c.model.HeapBytes();
  return n;
}

// Packs a command into a small record of fixed size. What does not fit goes to a side list, with
// its index in value, so Unpack must read each kind exactly as it is stored here.
History::Recorded History::Pack(const Command& c) {
  Recorded r;
  r.time = sim_.record().modelTime;
  r.kind = c.kind;
  switch (c.kind) {
    case Kind::kStep:
      r.value = c.steps;
      break;
    case Kind::kCall:
      r.flag = c.up;
      r.small = c.floor;
      break;
    case Kind::kCabin:
      r.small = c.floor;
      break;
    case Kind::kWriteLog:
    case Kind::kLive:
      r.flag = c.on;
      break;
    case Kind::kTimeout:
      r.small = c.timeout;
      // The sign survives the round trip: -1 is stored as 4294967295, and Unpack casts it back to
      // -1.
      r.value = static_cast<std::uint32_t>(c.value);
      break;
    case Kind::kSeed:
      r.value = c.seed;
      break;
    case Kind::kHuman:
      r.value = static_cast<std::uint32_t>(humans_.size());
      humans_.push_back(c.human);
      break;
    case Kind::kRand:
      r.value = static_cast<std::uint32_t>(rands_.size());
      rands_.push_back(c.values);
      break;
    case Kind::kFull:
      r.value = static_cast<std::uint32_t>(fulls_.size());
      fulls_.push_back(c.bytes);
      break;
    case Kind::kBreak:
    case Kind::kUnbreak:
      r.value = static_cast<std::uint32_t>(conditions_.size());
      conditions_.push_back(c.condition);
      break;
    default:  // reset, human-cancel, clear, and what is never recorded
      break;
  }
  return r;
}

Command History::Unpack(const Recorded& r) const {
  switch (r.kind) {
    case Kind::kStep:
      return Command::Step(r.value);
    case Kind::kCall:
      return Command::Call(r.flag != 0, r.small);
    case Kind::kCabin:
      return Command::Cabin(r.small);
    case Kind::kWriteLog:
      return Command::WriteLog(r.flag != 0);
    case Kind::kLive:
      return Command::Live(r.flag != 0);
    case Kind::kTimeout:
      return Command::Timeout(r.small, static_cast<std::int32_t>(r.value));
    case Kind::kSeed:
      return Command::Seed(r.value);
    case Kind::kHuman:
      return Command::Human(humans_[r.value]);
    case Kind::kRand:
      return Command::Rand(rands_[r.value]);
    case Kind::kFull:
      return Command::Full(fulls_[r.value]);
    case Kind::kBreak:
      return Command::Break(conditions_[r.value]);
    case Kind::kUnbreak:
      return Command::Unbreak(conditions_[r.value]);
    // Kinds without data of their own are rebuilt from the kind alone.
    default: {
      Command c;
      c.kind = r.kind;
      return c;
    }
  }
}

}  // namespace vantrel::session
