// Verification: a breadth-first search over every state the three automata can reach from a
// start, in a world that may press buttons (and add passengers) before each step. It runs the
// model's own code: each state is put into a model with Restore, the world's event is made as
// the user makes it, and the model steps. Every state is packed (session/StateKey.h) and kept
// once in a concurrent set (session/StateSet.h); the search goes level by level on many
// threads, so every trace it gives is a shortest one.
//
// It reports, over what it searched: the built-in invariants, the user's invariants
// (`always`), questions (`reach`) and the `serve` property, each with a shortest trace as a
// scenario when it fails or is reached; and the coverage of the automata's states and arcs,
// each with the length of the shortest way to it. Nothing here knows of a window: a front end
// gives the options, hears of the progress (and may cancel) through a callback, and reads the
// result.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automata/Timeouts.h"
#include "model/Simulator.h"

namespace vantrel::session {

// What may happen before each step.
enum class World : std::uint8_t {
  // Nothing, or one press of a floor call button or a cabin-call box that is not lit.
  kButtons,
  // What the buttons world allows, or one passenger appears (on any floor, with any other
  // target and a patience from the given list) while fewer than K passengers are in the model.
  kHumans,
};

struct VerifyOptions {
  enum class Timeouts : std::uint8_t { kCurrent, kAll, kDefault };

  World world = World::kButtons;
  std::uint32_t humans = 1;             // K, the humans world's passengers at most at once
  std::vector<std::uint32_t> patience;  // the humans world's patience values; empty: 5,20
  Timeouts timeouts = Timeouts::kCurrent;
  std::int32_t timeoutValue = 0;    // with Timeouts::kAll
  std::vector<std::string> always;  // conditions (session/Condition.h) as given
  std::vector<std::string> reach;
  std::uint32_t serve = 0;             // N, or 0 for no serve property
  std::uint64_t maxStates = 0;         // 0: no limit
  std::optional<std::uint32_t> depth;  // the deepest level searched, in steps
  unsigned threads = 0;                // 0: one for each core
  std::optional<std::string> traces;   // the traces' folder
  // The memory the search may hold; 0: three quarters of the machine's.
  std::uint64_t maxBytes = 0;
  // The built-in invariants checked, a bit for each in the order of BuiltinInvariants(); a
  // state that breaks one not checked is searched beyond, as any other.
  std::uint32_t builtins = 0xF;

  // The patience values the humans world uses.
  std::vector<std::uint32_t> Patience() const;
};

inline constexpr std::uint32_t kDefaultPatience[] = {5, 20};
// The built-in invariants' names, in their order.
std::span<const std::string_view> BuiltinInvariants();
// The most passengers the humans world may hold at once, and patience values it takes.
inline constexpr std::uint32_t kMaxHumans = 8;
inline constexpr std::size_t kMaxPatienceValues = 12;

// Reads option words ("--name=VALUE", or "--name VALUE" as two words). With `used`, reading
// stops at the first word that is no option (or after "--") and *used counts the words read;
// without it every word must be an option. Returns the fault, naming the option.
std::optional<std::string> ReadVerifyOptions(std::span<const std::string> words,
                                             VerifyOptions& options, std::size_t* used = nullptr);
// The options' lines for --help, and what each world allows.
std::string VerifyHelp();

enum class PropertyKind : std::uint8_t { kAlways, kReach, kServe };

struct PropertyResult {
  std::string name;  // a built-in's name, the condition as given, or "serve=N"
  PropertyKind kind = PropertyKind::kAlways;
  bool builtin = false;
  // always and serve: it failed; reach: it was reached.
  bool found = false;
  std::uint32_t steps = 0;  // the trace's length in steps, when found
  // When found: the trace as scenario text, whose last step is the moment; and the file
  // WriteTraces wrote it to.
  std::string trace;
  std::string tracePath;
};

struct Coverage {
  bool reachable = false;
  std::uint32_t steps = 0;  // the shortest way to it, when reachable
};

struct AutomatonCoverage {
  std::vector<Coverage> states;  // in the order of the automaton's table (automata/ArcTables.h)
  std::vector<Coverage> arcs;
};

struct VerifyResult {
  bool complete = false;  // every reachable state was searched
  // Why the search stopped before the end: "max-states", "depth", "memory", "cancelled", or
  // empty.
  std::string stopped;
  // A fault of the search itself (out of memory, a state its key could not hold), or empty.
  std::string error;
  std::uint64_t states = 0;       // distinct states stored
  std::uint64_t transitions = 0;  // steps run, one for each state and event that changes it
  std::uint32_t depth = 0;        // the longest of the shortest ways to a state, in steps
  double seconds = 0;
  unsigned threads = 1;
  World world = World::kButtons;
  std::uint32_t humans = 0;
  std::vector<std::uint32_t> patience;
  Timeouts timeouts;
  std::vector<PropertyResult> properties;
  std::array<AutomatonCoverage, 3> coverage;
  std::size_t keyBytes = 0;     // the bytes of a packed state
  std::size_t memoryBytes = 0;  // held at the end: the set, the parents, the position book

  // An invariant (built-in or always) or the serve property failed.
  bool Failed() const;
};

struct VerifyProgress {
  std::uint64_t states = 0;
  std::uint64_t transitions = 0;
  std::uint32_t depth = 0;
  double seconds = 0;
};
// Called on the searching thread after each level; returning false cancels the search.
using VerifyProgressFn = std::function<bool(const VerifyProgress&)>;

class Verifier {
 public:
  explicit Verifier(VerifyOptions options);
  ~Verifier();
  Verifier(const Verifier&) = delete;
  Verifier& operator=(const Verifier&) = delete;

  // Whether the search can start from this model: nothing, or the reason (a condition that
  // cannot be read, timeouts asked for after the first step, the model at its last step).
  std::optional<std::string> Check(const Simulator& start) const;
  // Searches from the model as it stands. startScenario is the scenario that brought it
  // there (Session::ScenarioText): each trace begins with it. Check first.
  VerifyResult Run(const Simulator& start, std::string_view startScenario,
                   const VerifyProgressFn& progress = {});
  // From any thread, or a signal handler: the search ends soon with what it has. It holds for
  // later runs of this Verifier too.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // The search also ends soon once this flag is set (a front end's Ctrl+C); null for none.
  void CancelWhen(const std::atomic<bool>* flag) { external_ = flag; }

  // After Run, for tests: whether the model's state as it stands is among those stored.
  bool Stored(const Simulator& sim) const;

 private:
  struct Search;
  VerifyOptions options_;
  std::atomic<bool> cancel_{false};
  const std::atomic<bool>* external_ = nullptr;
  std::unique_ptr<Search> search_;
};

// The result as one line of JSON (no line end).
std::string VerifyJson(const VerifyResult& result);
// Writes each trace found into the folder (made when missing) as NAME.scenario, named after its
// property, and sets its tracePath; nothing, or the reason a file could not be written.
std::optional<std::string> WriteTraces(VerifyResult& result, const std::string& folder);

}  // namespace vantrel::session
