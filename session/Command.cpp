/*
 * Builds the command values that a session carries out, one factory per kind. Each starts from a
 * command with default fields, sets its kind and fills just the fields that kind uses, moving
 * strings and vectors in. Nothing is checked or run here, so ranges and condition texts are left
 * to the caller and to whoever executes the command.
 */
#include "session/Command.h"

#include <utility>

#include "model/Human.h"

namespace vantrel::session {

namespace {
// Fields left at their defaults matter: equality compares every field, so two commands of one kind
// match only if the unused ones agree too. `line` stays 0, and code that splits a scenario's step
// command copies the number over itself.
Command Of(Kind kind) {
  Command c;
  c.kind = kind;
  return c;
}
}  // namespace

Command Command::Step(std::uint32_t steps) {
  Command c = Of(Kind::kStep);
  c.steps = steps;
  return c;
}
Command Command::Reset() { return Of(Kind::kReset); }
Command Command::Call(bool up, int floor) {
  Command c = Of(Kind::kCall);
  c.up = up;
  // The floor must fit in 0..255, as the cast keeps only the low byte: 260 would become 4, and -1
  // would become 255.
  c.floor = static_cast<std::uint8_t>(floor);
  return c;
}
Command Command::Cabin(int floor) {
  Command c = Of(Kind::kCabin);
  c.floor = static_cast<std::uint8_t>(floor);
  return c;
}
Command Command::Human(HumanValues values) {
  Command c = Of(Kind::kHuman);
  c.human = std::move(values);
  return c;
}
// `offeredName` stays false, so the name is kept literally, and `at` is always set, even when it
// equals the current step.
HumanValues ValuesOf(const Human& h) {
  HumanValues v;
  v.name = h.name;
  v.from = h.currentFloor;
  v.to = h.targetFloor;
  v.patience = h.waitFor;
  v.at = h.enterModelAt;
  return v;
}
Command Command::HumanCancel() { return Of(Kind::kHumanCancel); }
Command Command::WriteLog(bool on) {
  Command c = Of(Kind::kWriteLog);
  c.on = on;
  return c;
}
Command Command::Live(bool on) {
  Command c = Of(Kind::kLive);
  c.on = on;
  return c;
}
Command Command::Rand(std::vector<int> values) {
  Command c = Of(Kind::kRand);
  c.values = std::move(values);
  return c;
}
Command Command::Seed(std::uint32_t seed) {
  Command c = Of(Kind::kSeed);
  c.seed = seed;
  return c;
}
Command Command::Timeout(std::size_t index, std::int32_t value) {
  Command c = Of(Kind::kTimeout);
  // Narrowed to a byte like the floors, so an index of 256 would select entry 0.
  c.timeout = static_cast<std::uint8_t>(index);
  c.value = value;
  return c;
}
Command Command::Clear() { return Of(Kind::kClear); }
Command Command::Save(std::string path) {
  Command c = Of(Kind::kSave);
  c.path = std::move(path);
  return c;
}
Command Command::State() { return Of(Kind::kState); }
Command Command::Stats() { return Of(Kind::kStats); }
Command Command::Goto(std::uint32_t step) {
  Command c = Of(Kind::kGoto);
  c.toStep = step;
  return c;
}

Command Command::Full(std::uint64_t bytes) {
  Command c = Of(Kind::kFull);
  c.bytes = bytes;
  return c;
}

Command Command::Break(std::string breakpoint) {
  Command c = Of(Kind::kBreak);
  c.condition = std::move(breakpoint);
  return c;
}
Command Command::Unbreak(std::string condition) {
  Command c = Of(Kind::kUnbreak);
  c.condition = std::move(condition);
  return c;
}
Command Command::RunUntil(std::string condition, std::uint32_t most) {
  Command c = Of(Kind::kRunUntil);
  c.condition = std::move(condition);
  // Shares the field of a plain step command, here as an upper limit.
  c.steps = most;
  return c;
}
Command Command::BackUntil(std::string condition) {
  Command c = Of(Kind::kBackUntil);
  c.condition = std::move(condition);
  return c;
}
Command Command::Verify(std::vector<std::string> options) {
  Command c = Of(Kind::kVerify);
  c.options = std::move(options);
  return c;
}

}  // namespace vantrel::session
