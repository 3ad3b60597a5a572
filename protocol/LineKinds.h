// How the protocol's lines are laid out, for its writers and its readers: the indents the
// automata and the main window write with, and the classifier that tells from a line's indent
// and first words what wrote it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

// Lines of the main window (step markers, " ** " events) have no indent of their own.
inline constexpr int kMainWindowIndent = 0;
// The base indents of the controller and of the two automata it runs nested; a run line is
// written at the base indent, a predicate or action kNoteLevel further in.
inline constexpr int kControllerIndent = 1;
inline constexpr int kNestedIndent = 4;
inline constexpr int kNoteLevel = 3;
static_assert(kControllerIndent + kNoteLevel == kNestedIndent,
              "the controller's notes share the nested automata's run-line indent");

// What wrote a line.
enum class LineKind : std::uint8_t { kA0, kA1, kA2, kStep, kEvent, kOther };
inline constexpr int kKindCount = 6;

// The automaton whose nested frame a line falls in: 0 none, 1 A1, 2 A2.
using NestedState = std::uint8_t;

// Classifies one line (without its line end) by its leading spaces and first words, and
// follows the nested automaton's frame in `nested`.
LineKind ClassifyLine(std::string_view line, NestedState& nested);

}  // namespace vantrel
