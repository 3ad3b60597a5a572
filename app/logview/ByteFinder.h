// Case-insensitive substring search straight over code page 1251 bytes: no decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::logview {

// Maps every byte to the byte of its lower-case letter (itself for bytes without case).
using FoldTable = std::uint8_t[256];

class ByteFinder {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // `pattern` in code page 1251; `fold` must outlive the finder.
  ByteFinder(std::string_view pattern, const FoldTable& fold);

  std::size_t PatternSize() const { return folded_.size(); }
  // Picks the two pattern bytes to scan for by how rare they are in a sample of `text`.
  void Tune(std::string_view text);
  // Start of the first match at or after `from` that lies wholly in `text`, or npos.
  std::size_t FindForward(std::string_view text, std::size_t from) const;
  // Start of the last match that starts in [lowest, before) and lies wholly in `text`, or npos.
  std::size_t FindBackward(std::string_view text, std::size_t before, std::size_t lowest = 0) const;

 private:
  bool MatchesAt(const unsigned char* p) const;
  void Choose(std::size_t first, std::size_t second);

  const FoldTable* fold_;
  std::string folded_;
  // The two probed positions of the pattern and the (up to two) bytes each accepts.
  std::size_t pos1_ = 0, pos2_ = 0;
  std::uint8_t probe1_[2] = {}, probe2_[2] = {};
  bool probesExact_ = true;  // false when a probed byte has more than two case forms
};

}  // namespace vantrel::logview
