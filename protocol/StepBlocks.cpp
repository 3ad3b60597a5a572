#include "protocol/StepBlocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/Messages.h"
#include "protocol/StepMarkers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {
namespace {

// A marker's fixed start, as it stands at the beginning of its line ("\n" before it when `eol`).
std::string MarkerStart(const Fmt& marker, bool eol) {
  const std::string_view bytes = marker.View();
  return (eol ? "\n" : "") + std::string(bytes.substr(0, marker.segEnd[0]));
}

const std::string& BeginNeedle() {
  static const std::string needle = MarkerStart(msg::kStepBegin, true);
  return needle;
}

const std::string& EndNeedle() {
  static const std::string needle = MarkerStart(msg::kStepEnd, true);
  return needle;
}

bool StartsWithAt(std::string_view text, std::size_t at, std::string_view what) {
  return text.size() - at >= what.size() &&
         std::memcmp(text.data() + at, what.data(), what.size()) == 0;
}

// The first line start at or after `from` whose line is a marker of the given kind, before
// `limit`; `limit` when there is none.
std::size_t NextMarker(std::string_view text, std::size_t from, std::size_t limit,
                       const std::string& needle,
                       std::optional<std::uint32_t> (*stepOf)(std::string_view)) {
  const std::string_view start = std::string_view(needle).substr(1);
  std::size_t at = from;
  if (at > 0 && text[at - 1] != '\n') {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) return limit;
    at = nl + 1;
  }
  while (at < limit) {
    if (StartsWithAt(text, at, start) && stepOf(LineFrom(text, at))) return at;
    // The next line that begins like a marker: the needle holds the line end before it.
    const void* hit = memmem(text.data() + at, limit - at, needle.data(), needle.size());
    if (!hit) return limit;
    at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  return limit;
}

}  // namespace

std::optional<std::size_t> NextBeginMarker(std::string_view text, std::size_t from) {
  if (from >= text.size()) return std::nullopt;
  const std::size_t at = NextMarker(text, from, text.size(), BeginNeedle(), StepOfBeginMarker);
  if (at >= text.size()) return std::nullopt;
  return at;
}

std::optional<std::size_t> LastBeginMarkerBefore(std::string_view text, std::size_t before) {
  before = std::min(before, text.size());
  const std::string_view start = std::string_view(BeginNeedle()).substr(1);
  // `end` is the start of the line after the one looked at.
  for (std::size_t end = before; end > 0;) {
    const void* nl = end >= 2 ? memrchr(text.data(), '\n', end - 1) : nullptr;
    const std::size_t line =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1 : 0;
    if (StartsWithAt(text, line, start) && StepOfBeginMarker(LineFrom(text, line))) return line;
    end = line;
  }
  return std::nullopt;
}

std::uint32_t StepOfBlockAt(std::string_view text, std::size_t begin, std::size_t end,
                            std::uint32_t unmarkedStep) {
  if (auto k = StepOfBeginMarker(LineFrom(text, begin))) return *k;
  // Text before the first begin marker holds no begin marker: its first marker, if any, is an
  // end marker.
  const std::size_t at = NextMarker(text, begin, end, EndNeedle(), StepOfEndMarker);
  if (at < end) return *StepOfEndMarker(LineFrom(text, at));
  if (end < text.size()) {
    const std::uint32_t next = StepOfBeginMarker(LineFrom(text, end)).value_or(1);
    return next > 0 ? next - 1 : 0;
  }
  return unmarkedStep;
}

StepBlocks::StepBlocks(std::string_view text, std::size_t from, std::uint32_t unmarkedStep)
    : text_(text), at_(from), unmarkedStep_(unmarkedStep) {}

bool StepBlocks::Next(StepBlock& block) {
  if (at_ >= text_.size()) return false;
  block.begin = at_;
  const bool marked = StepOfBeginMarker(LineFrom(text_, at_)).has_value();
  const std::size_t nl = text_.find('\n', at_);
  const std::size_t after = nl == std::string_view::npos ? text_.size() : nl + 1;
  block.end = NextBeginMarker(text_, marked ? after : at_).value_or(text_.size());
  block.step = StepOfBlockAt(text_, block.begin, block.end, unmarkedStep_);
  at_ = block.end;
  return true;
}

std::uint64_t CountLineEnds(std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  std::uint64_t n = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time; the byte counters are summed before any can pass 255.
  const __m128i eol = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (left >= 16) {
    const std::size_t rounds = std::min<std::size_t>(left / 16, 255);
    __m128i counts = zero;
    for (std::size_t r = 0; r < rounds; ++r, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, eol));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    left -= rounds * 16;
  }
#endif
  n += static_cast<std::uint64_t>(std::count(p, p + left, '\n'));
  return n;
}

}  // namespace vantrel
