// Comparing two runs step by step. Runs are deterministic and every step of a protocol is
// marked, so two protocols are aligned exactly: each step's block of lines (protocol/StepBlocks.h)
// against the other's block of the same step. RunComparison runs two scenarios side by side a
// slice at a time and compares their protocols as they grow, so the first difference is known
// as soon as both have written it; CompareProtocols compares two texts that are already whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/StepBlocks.h"
#include "protocol/Store.h"
#include "session/History.h"
#include "session/Session.h"

namespace vantrel::session {

struct StepRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool operator==(const StepRange&) const = default;
};

// One line of a protocol. `number` counts from 1; 0 means there is no such line.
struct ProtocolLine {
  std::uint64_t number = 0;
  std::size_t offset = 0;  // of its first byte in the protocol
  std::uint32_t step = 0;  // the step whose block holds it
  std::string text;        // its bytes, code page 1251, without the line end
  bool present() const { return number != 0; }
};

struct ProtocolDifference {
  bool equal = true;
  // The first step whose blocks differ, and the first line of its block in which each protocol
  // differs from the other. A line is absent where that protocol's block ends first, or where
  // it has no block of that step.
  std::uint32_t firstStep = 0;
  ProtocolLine a, b;
  // Whether each protocol has a block of that step at all.
  bool stepInA = false, stepInB = false;
  // Every step whose blocks differ (a step only one of them has included), as ascending ranges.
  std::vector<StepRange> steps;
  std::uint64_t StepCount() const;
};

// Compares two whole protocol texts by their step blocks; texts of the same bytes are equal.
// `unmarkedA` and `unmarkedB` are the
// steps their runs stand at, for a text with no marker at all (see StepBlocks). `from` is 0 or
// the start of a begin marker line before which both texts are byte for byte the same.
ProtocolDifference CompareProtocols(std::string_view a, std::string_view b, std::uint32_t unmarkedA,
                                    std::uint32_t unmarkedB, std::size_t from = 0);

// Two protocols aligned step by step and kept so as they change, for a view that shows them
// side by side: the blocks of each, found once and, as a text grows, only from its last block
// on; and the steps whose blocks differ, compared once and, as the texts grow, only from the
// last blocks both held whole. Where a step's block lies and which steps differ are then
// answered from these lists without reading the texts again. The work goes a budget of bytes at
// a time, so that a window can do it between its events; the texts are read only during Update.
class ProtocolAlignment {
 public:
  struct Text {
    std::string_view bytes;
    std::uint32_t unmarked = 0;  // the step its run stands at (see StepBlocks)
    // Change whenever the text changes other than by growing (a clear, an exchange, a
    // shortening): everything known of it is then found again.
    std::uint64_t generation = 0;
    std::uint64_t shortenings = 0;
    bool final = false;  // it grows no more: its last block is whole
  };

  // Works on the texts as they now stand through about `budget` bytes (found or compared);
  // true when everything is known of them. Called again with the texts as they stand then, it
  // goes on where it stopped.
  bool Update(const Text& a, const Text& b, std::size_t budget = SIZE_MAX);
  bool upToDate() const { return upToDate_; }

  // The blocks of text `side` (0 a, 1 b) in text order, as far as they are found.
  const std::vector<StepBlock>& blocks(int side) const { return sides_[side].blocks; }
  // Every step whose blocks differ (a step only one text has included), as ascending ranges,
  // and the first of them in the order of the texts; as far as they are compared.
  const std::vector<StepRange>& steps() const { return steps_; }
  bool equal() const { return steps_.empty(); }
  std::uint32_t firstStep() const { return firstStep_; }
  std::uint64_t StepCount() const { return stepCount_; }
  bool Differs(std::uint32_t step) const;
  // Counts the updates that found the texts changed: the blocks or the steps may have moved.
  std::uint64_t revision() const { return revision_; }

  // The begin of the first block, in text order, whose step is k or later; none when no block
  // is.
  std::optional<std::size_t> BlockOfStep(int side, std::uint32_t k) const;
  // The step of the block that holds byte `offset` of text `side` (the text's unmarked step
  // while none is found).
  std::uint32_t StepAt(int side, std::size_t offset) const;

 private:
  struct Side {
    std::vector<StepBlock> blocks;
    bool known = false;  // the fields below describe the text given
    std::uint64_t generation = 0, shortenings = 0;
    std::size_t size = 0;
    std::uint32_t unmarked = 0;
    bool final = false;
    bool rising = true;    // the blocks' steps never fall: a step is found by halving
    bool indexed = false;  // blocks cover the whole text
  };
  // Brings one side's blocks up to its text; false when the budget ran out first.
  bool Index(Side& s, const Text& t, std::size_t& budget);
  // Compares block after block while both are whole; false when the budget ran out first.
  bool Walk(const Text (&t)[2], std::size_t& budget);
  void Reset();

  Side sides_[2];
  // The walk: the next block of each to compare, and what the blocks before them gave.
  std::size_t next_[2] = {0, 0};
  std::vector<StepRange> settled_;
  std::optional<std::uint32_t> settledFirst_;
  std::vector<StepRange> steps_;
  std::uint32_t firstStep_ = 0;
  std::uint64_t stepCount_ = 0;
  std::uint64_t revision_ = 0;
  bool upToDate_ = false;
};

// The fields of one of the runner's JSON objects (ScenarioJson.h), in order: a nested object's
// as "wait.mean", an array of objects or arrays by index as "floors[2].entered", an array of
// plain values whole ("doors"). Each value is its JSON text.
struct JsonField {
  std::string name;
  std::string value;
};
std::vector<JsonField> JsonFields(std::string_view json);

// The fields whose values differ, in order; a value is empty where that object lacks the field.
struct FieldDifference {
  std::string name;
  std::string a, b;
};
std::vector<FieldDifference> DifferingFields(std::string_view jsonA, std::string_view jsonB);

// How one run ended: its status as vantrel-run's would be (0, or 1 when the protocol's store
// filled or memory ran out and the run stopped there, with the runner's message).
struct RunEnd {
  int status = 0;
  std::string message;
  std::uint32_t step = 0;   // the step it stands at
  std::uint64_t bytes = 0;  // its protocol's length
};

struct Comparison {
  ProtocolDifference protocol;
  // The state object (StateJson) of each at the first step that differs, empty where that run
  // has no such moment (it ends before it, or was reset after it); and the fields that differ.
  std::string stateA, stateB;
  std::vector<FieldDifference> stateFields;
  // The stats objects (StatsJson) at the end of each run.
  std::string statsA, statsB;
  RunEnd a, b;
};

// Runs two checked scenarios (Check) on two sessions, each standing as the program does after
// start-up, as vantrel-run runs them (`save` lines are skipped, `state` and `stats` write
// nothing, the model's messages go nowhere), a slice of steps at a time in turn, and compares
// their protocols after every slice.
//
// The texts are kept whole (kKept: what a window shows, and what a later move in time needs),
// or dropped as they are compared (kDroppedWherePossible), as vantrel-run streams a protocol
// out: each session then holds only the text from the block being compared on, so the runs cost
// what they cost alone. Kept, once the texts are known to differ and the text before the
// difference stays as it is, no more text is compared until both have ended. Dropping needs
// scenarios that never need their text again and run the same with nothing logged: where either
// has a clear, goto, save, reset, full, run until or back until line, the texts are kept.
class RunComparison {
 public:
  enum class Texts { kKept, kDroppedWherePossible };
  RunComparison(std::string textA, std::string textB, CheckpointSpacing spacing = {},
                Texts texts = Texts::kKept);
  ~RunComparison();
  RunComparison(const RunComparison&) = delete;
  RunComparison& operator=(const RunComparison&) = delete;

  // Where both sessions keep their protocols (Session::UseProtocolStore), before Start. Texts
  // that are dropped stay in memory.
  bool UseProtocolStore(const StoreSettings& settings, std::string* error);
  bool DropsTexts() const { return dropping_; }
  // Starts both models; Advance starts them itself when this was not called.
  void Start();
  // Runs about `budget` steps of each (another command counting as one), then compares what is
  // new; true when both runs have ended.
  bool Advance(std::uint64_t budget);
  bool Done() const;
  // Whether the protocols are already known to differ, and at which byte of both (the bytes
  // before it are the same).
  std::optional<std::size_t> KnownDifference() const { return mismatch_; }
  // Once both have ended: the whole comparison. Kept texts: each session is left at the first
  // step that differs where it has it, else at its end. Dropped texts: the state at that step
  // comes from running the scenario again up to it, with nothing logged.
  Comparison Finish();

  Session& session(int side);

 private:
  class Side;
  void Sync();
  // Dropped texts: compares what is new, and drops what is done with.
  void SyncDropping();
  void Walk();
  void BeginStates();
  void Drop(int side, std::size_t bytes);
  std::string_view Text(int side);

  std::unique_ptr<Side> sides_[2];
  CheckpointSpacing spacing_;
  bool started_ = false;
  bool dropping_ = false;
  std::uint64_t generation_[2] = {0, 0};
  std::size_t equalPrefix_ = 0;          // bytes known the same in both
  std::optional<std::size_t> mismatch_;  // the first byte known to differ

  // Dropped texts: where each session's text begins in its protocol, and the lines before it;
  // the buffers the text goes on in; and, once the difference is known, the comparison of
  // block after block so far.
  struct Dropped;
  std::unique_ptr<Dropped> dropped_;
};

// Runs both scenarios to their end and compares them: RunComparison in slices of steps.
Comparison CompareRuns(std::string textA, std::string textB, const StoreSettings* store = nullptr,
                       std::string* storeProblem = nullptr,
                       RunComparison::Texts texts = RunComparison::Texts::kKept);

// The state object (StateJson) of a checked scenario's run at step k: the model when every
// command made at step k is done, reached by running the scenario from its start with nothing
// logged (the automata behave the same). Empty when the run never stands at step k. For a
// scenario whose time only goes forward and that asks nothing of its text (RunComparison's
// dropped texts).
std::string StateAtStep(std::string_view scenario, std::uint32_t k, CheckpointSpacing spacing = {});

}  // namespace vantrel::session
