#include "app/logview/EnglishSearch.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "protocol/Translate.h"

namespace vantrel::logview {
namespace {

constexpr std::size_t kBlockLines = 16384;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One block of lines in English, each followed by '\n', with where each line starts.
struct Block {
  std::string text;
  std::vector<std::size_t> starts;  // offset of each line in `text`
  std::vector<std::size_t> lines;   // its line number

  void Fill(std::string_view protocol, const LineIndex& index, std::size_t first,
            std::size_t last) {
    text.clear();
    starts.clear();
    lines.clear();
    for (LineIndex::Walker w(index, protocol, first); !w.AtEnd() && w.LineNumber() < last;
         w.Advance()) {
      const LineIndex::Line& l = w.Current();
      if (!index.Shows(l.kind)) continue;
      starts.push_back(text.size());
      lines.push_back(w.LineNumber());
      AppendEnglishLine(protocol.substr(l.begin, l.end - l.begin), text);
      text.push_back('\n');
    }
  }

  // The place of a match at `offset`, or nothing when it runs past its line's end.
  std::optional<TextPlace> PlaceOf(std::size_t offset, std::size_t size) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), offset) - 1;
    const auto k = static_cast<std::size_t>(it - starts.begin());
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : text.size() - 1;
    if (offset + size > end) return std::nullopt;
    return TextPlace{lines[k], offset - *it};
  }
};

// Runs `search` over the blocks of lines [first, last) in the order given by `forward`, on
// several threads, and returns the result of the earliest block (in that order) that has one.
template <typename Search>
std::optional<TextPlace> OverBlocks(std::size_t first, std::size_t last, bool forward,
                                    const Search& search) {
  if (first >= last) return std::nullopt;
  const std::size_t blocks = (last - first + kBlockLines - 1) / kBlockLines;
  std::vector<std::optional<TextPlace>> found(blocks);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> best{kNone};  // the earliest block in search order with a match
  auto work = [&] {
    Block block;
    for (;;) {
      const std::size_t k = next.fetch_add(1);
      if (k >= blocks || k > best.load()) return;
      const std::size_t b = forward ? k : blocks - 1 - k;
      const std::size_t from = first + b * kBlockLines;
      found[k] = search(block, from, std::min(last, from + kBlockLines));
      if (found[k]) {
        std::size_t seen = best.load();
        while (k < seen && !best.compare_exchange_weak(seen, k)) {
        }
      }
    }
  };
  const std::size_t threads =
      std::min<std::size_t>(blocks, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::thread> pool;
  try {
    for (std::size_t i = 1; i < threads; ++i) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than hoped for: the ones made and this one share the blocks.
  }
  work();
  for (std::thread& t : pool) t.join();
  const std::size_t k = best.load();
  return k == kNone ? std::nullopt : found[k];
}

}  // namespace

std::optional<TextPlace> FindEnglishForward(std::string_view text, const LineIndex& index,
                                            const ByteFinder& finder, TextPlace from,
                                            TextPlace to) {
  const std::size_t lines = index.LineCount();
  if (finder.PatternSize() == 0 || from >= to) return std::nullopt;
  const std::size_t last = std::min(lines, to.line + 1);
  return OverBlocks(
      from.line, last, true,
      [&](Block& block, std::size_t first, std::size_t end) -> std::optional<TextPlace> {
        block.Fill(text, index, first, end);
        for (std::size_t at = 0;; ++at) {
          at = finder.FindForward(block.text, at);
          if (at == ByteFinder::npos) return std::nullopt;
          std::optional<TextPlace> p = block.PlaceOf(at, finder.PatternSize());
          if (!p || *p < from) continue;
          if (*p >= to) return std::nullopt;
          return p;
        }
      });
}

std::optional<TextPlace> FindEnglishBackward(std::string_view text, const LineIndex& index,
                                             const ByteFinder& finder, TextPlace before,
                                             TextPlace lowest) {
  const std::size_t lines = index.LineCount();
  if (finder.PatternSize() == 0 || lowest >= before) return std::nullopt;
  const std::size_t last = std::min(lines, before.line + 1);
  return OverBlocks(
      lowest.line, last, false,
      [&](Block& block, std::size_t first, std::size_t end) -> std::optional<TextPlace> {
        block.Fill(text, index, first, end);
        for (std::size_t at = block.text.size();;) {
          at = finder.FindBackward(block.text, at);
          if (at == ByteFinder::npos) return std::nullopt;
          std::optional<TextPlace> p = block.PlaceOf(at, finder.PatternSize());
          if (!p || *p >= before) continue;
          if (*p < lowest) return std::nullopt;
          return p;
        }
      });
}

}  // namespace vantrel::logview
