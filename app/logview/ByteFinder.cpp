/*
 * Finds a pattern by testing two of its bytes at each possible start and comparing the whole
 * pattern only where both fit. The constructor folds the pattern and probes its two ends; Tune can
 * then move the probes to rarer bytes, which changes the speed but not the result. FindForward
 * does the scanning, and FindBackward is built from forward passes over chunks.
 */
#include "app/logview/ByteFinder.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::logview {

ByteFinder::ByteFinder(std::string_view pattern, const FoldTable& fold) : fold_(&fold) {
  folded_.resize(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i)
    folded_[i] = static_cast<char>(fold[static_cast<unsigned char>(pattern[i])]);
  // An empty pattern has no byte to probe, and both searches return npos for it. A one-byte
  // pattern probes position 0 twice.
  if (!folded_.empty()) Choose(0, folded_.size() - 1);
}

void ByteFinder::Choose(std::size_t first, std::size_t second) {
  pos1_ = std::min(first, second);
  pos2_ = std::max(first, second);
  probesExact_ = true;
  // Collects the bytes that fold to the probed one: for 'a' with the usual folding 'A' and 'a',
  // for a digit just itself, stored twice so that both comparisons have a value. Any other number
  // of forms rules out the sixteen-wide scan, which compares with two values only and could miss
  // matches.
  auto forms = [&](std::size_t pos, std::uint8_t(&out)[2]) {
    auto target = static_cast<std::uint8_t>(folded_[pos]);
    int n = 0;
    for (int b = 0; b < 256; ++b) {
      if ((*fold_)[b] != target) continue;
      if (n < 2) out[n] = static_cast<std::uint8_t>(b);
      ++n;
    }
    if (n == 1) out[1] = out[0];
    if (n != 1 && n != 2) probesExact_ = false;
  };
  forms(pos1_, probe1_);
  forms(pos2_, probe2_);
}

void ByteFinder::Tune(std::string_view text) {
  const std::size_t m = folded_.size();
  if (m < 2 || text.empty()) return;
  // A few spread-out windows are enough: the protocol repeats a small set of messages.
  constexpr std::size_t kWindows = 16, kWindow = 4096;
  std::array<std::uint32_t, 256> freq{};
  // A text of 1 MiB gives a stride of 65536, so 64 KiB of it are read. Below 16 bytes the stride
  // is 0, and the first window already covers the whole text.
  std::size_t stride = text.size() / kWindows;
  for (std::size_t w = 0; w < kWindows; ++w) {
    std::size_t from = w * stride;
    std::size_t to = std::min(text.size(), from + kWindow);
    for (std::size_t i = from; i < to; ++i) ++freq[(*fold_)[static_cast<unsigned char>(text[i])]];
    if (stride == 0) break;
  }
  auto rarity = [&](std::size_t pos) { return freq[static_cast<unsigned char>(folded_[pos])]; };
  std::size_t first = 0;
  for (std::size_t i = 1; i < m; ++i)
    if (rarity(i) < rarity(first)) first = i;
  // Starts at the end away from first, so the two positions differ; this needs the two bytes
  // checked for above.
  std::size_t second = first == 0 ? m - 1 : 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (i == first) continue;
    // Equally rare: the farther one rejects more candidates in repetitive text.
    auto dist = [&](std::size_t p) { return p > first ? p - first : first - p; };
    if (rarity(i) < rarity(second) || (rarity(i) == rarity(second) && dist(i) > dist(second)))
      second = i;
  }
  Choose(first, second);
}

bool ByteFinder::MatchesAt(const unsigned char* p) const {
  const auto* f = reinterpret_cast<const unsigned char*>(folded_.data());
  for (std::size_t k = 0; k < folded_.size(); ++k)
    if ((*fold_)[p[k]] != f[k]) return false;
  return true;
}

std::size_t ByteFinder::FindForward(std::string_view text, std::size_t from) const {
  const std::size_t m = folded_.size();
  const std::size_t n = text.size();
  // The length is tested before n - m is computed, as the unsigned difference would wrap for a
  // text shorter than the pattern.
  if (m == 0 || n < m || from > n - m) return npos;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = n - m;  // the last possible start
  std::size_t i = from;
#if defined(__SSE2__)
  if (probesExact_) {
    const __m128i a1 = _mm_set1_epi8(static_cast<char>(probe1_[0]));
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(probe1_[1]));
    const __m128i a2 = _mm_set1_epi8(static_cast<char>(probe2_[0]));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(probe2_[1]));
    // Sixteen starts at a time: a start is a candidate when both probed bytes fit.
    while (i + 16 <= last + 1) {
      // All sixteen starts are possible ones, so the load stays inside the text: with n = 20 and m
      // = 5 the last start is 15, and the farthest byte read is 15 + 4 = 19.
      __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + pos1_));
      __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + pos2_));
      __m128i hit1 = _mm_or_si128(_mm_cmpeq_epi8(v1, a1), _mm_cmpeq_epi8(v1, b1));
      __m128i hit2 = _mm_or_si128(_mm_cmpeq_epi8(v2, a2), _mm_cmpeq_epi8(v2, b2));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hit1, hit2)));
      while (mask != 0) {
        // Bit j stands for start i + j. Taking the lowest bit first returns the earliest match,
        // and mask & (mask - 1) then drops that bit.
        std::size_t j = static_cast<std::size_t>(__builtin_ctz(mask));
        if (MatchesAt(p + i + j)) return i + j;
        mask &= mask - 1;
      }
      i += 16;
    }
  }
#endif
  const auto f1 = static_cast<unsigned char>(folded_[pos1_]);
  const auto f2 = static_cast<unsigned char>(folded_[pos2_]);
  // Handles the fewer than sixteen starts left over, or all of them when the wide scan was not
  // used.
  for (; i <= last; ++i)
    if ((*fold_)[p[i + pos1_]] == f1 && (*fold_)[p[i + pos2_]] == f2 && MatchesAt(p + i)) return i;
  return npos;
}

std::size_t ByteFinder::FindBackward(std::string_view text, std::size_t before,
                                     std::size_t lowest) const {
  const std::size_t m = folded_.size();
  if (m == 0 || text.size() < m) return npos;
  // Forward passes over chunks, from the end back: the last hit of the nearest chunk wins.
  // Chunks start small and grow, so the cost follows the distance to the match.
  constexpr std::size_t kFirstChunk = 4096, kMaxChunk = std::size_t{1} << 20;
  std::size_t chunk = kFirstChunk;
  std::size_t hi = std::min(before, text.size() - m + 1);  // starts below hi
  while (hi > lowest) {
    std::size_t lo = hi - lowest > chunk ? hi - chunk : lowest;
    // The part reaches just far enough for a match starting at hi - 1, so matches that cross a
    // chunk's edge are found and none starts at hi or later.
    std::string_view part = text.substr(0, hi - 1 + m);
    std::size_t found = npos;
    // Going on from s + 1 counts overlapping matches as well: the last "aa" in "aaa" starts at 1.
    for (std::size_t s = FindForward(part, lo); s != npos; s = FindForward(part, s + 1)) found = s;
    if (found != npos) return found;
    hi = lo;
    chunk = std::min(chunk * 2, kMaxChunk);
  }
  return npos;
}

}  // namespace vantrel::logview
