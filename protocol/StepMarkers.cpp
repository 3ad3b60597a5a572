/*
 * Reads step numbers out of marker lines and finds the step a byte offset belongs to. StepOfOffset
 * cuts out lines with LineFrom, trying them first as begin markers going up, then as end markers
 * going down. Nothing is kept between calls.
 */
#include "protocol/StepMarkers.h"

#include <charconv>
#include <cstring>

#include "protocol/Messages.h"

namespace vantrel {

namespace {

std::optional<std::uint32_t> StepOfMarker(const Fmt& marker, std::string_view line) {
  const std::string_view bytes = marker.View();
  const std::string_view prefix = bytes.substr(0, marker.segEnd[0]);
  const std::string_view suffix = bytes.substr(marker.segEnd[0]);
  // The strict size test leaves at least one byte for the number and keeps prefix and suffix from
  // overlapping.
  if (line.size() <= prefix.size() + suffix.size() || line.substr(0, prefix.size()) != prefix ||
      line.substr(line.size() - suffix.size()) != suffix)
    return std::nullopt;
  const std::string_view digits =
      line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
  std::uint32_t step = 0;
  // An unsigned from_chars takes no sign or space and reports overflow in ec; the end test refuses
  // leftovers, as in "12a".
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), step);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return step;
}

}  // namespace

std::string_view LineFrom(std::string_view text, std::size_t begin) {
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  // begin may equal the text's size, which gives an empty line; beyond that substr throws.
  std::string_view line = text.substr(begin, end - begin);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::uint32_t> StepOfBeginMarker(std::string_view line) {
  return StepOfMarker(msg::kStepBegin, line);
}

std::optional<std::uint32_t> StepOfEndMarker(std::string_view line) {
  return StepOfMarker(msg::kStepEnd, line);
}

std::optional<std::uint32_t> StepOfOffset(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  // The start of the line holding offset.
  std::size_t begin = offset;
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  for (std::size_t at = begin;;) {
    if (auto k = StepOfBeginMarker(LineFrom(text, at))) return k;
    if (at == 0) break;
    // The line before: its end is at - 1 ('\n'); find its start.
    const void* nl = at >= 2 ? memrchr(text.data(), '\n', at - 1) : nullptr;
    // From at = 4 in "a\nb\n" the search covers bytes 0 to 2, finds the line end at 1 and moves to
    // 2.
    at = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : 0;
  }
  // Starts again at offset's own line, so an end marker there counts for its own step.
  for (std::size_t at = begin; at < text.size();) {
    if (auto k = StepOfEndMarker(LineFrom(text, at))) return k;
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return std::nullopt;
}

}  // namespace vantrel
