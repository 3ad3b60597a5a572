// Shared helpers of the Log view tests: real protocols from the model, and a reference
// split and classification of protocol lines written independently of the view's index.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/logview/LineIndex.h"
#include "model/Random.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"

namespace vantrel::logtest {

// A started model with random arrivals on and a fixed seed.
struct LiveModel {
  LcgRandom random;
  Simulator sim{random};
  explicit LiveModel(std::uint32_t seed = 7) : random(seed) {
    sim.Start();
    sim.OnLive(true);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) sim.OnStep();
  }
};

struct RefLine {
  std::size_t begin, end, next;  // as the index reports them
  LineKind kind;
};

inline bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// Splits at LF (a CR before it belongs to the line end) and classifies each line by the frame
// it falls in: "... запущен ..." opens an automaton's frame and "... завершил ..." closes it.
inline std::vector<RefLine> ReferenceLines(std::string_view bytes) {
  const std::string started = [] {
    std::string s;
    Utf8ToCp1251(" запущен ", s);
    return s;
  }();
  const std::string finished = [] {
    std::string s;
    Utf8ToCp1251(" завершил ", s);
    return s;
  }();
  const std::string automaton = [] {
    std::string s;
    Utf8ToCp1251("Автомат A", s);
    return s;
  }();
  std::vector<RefLine> out;
  std::vector<int> frames;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    std::size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
    if (nl != std::string_view::npos && end > pos && bytes[end - 1] == '\r') --end;
    std::string_view line = bytes.substr(pos, end - pos);
    LineKind kind = LineKind::kOther;
    std::string_view body = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (StartsWith(line, ">>>>>") || StartsWith(line, "<<<<<")) {
      kind = LineKind::kStep;
    } else if (StartsWith(line, " ** ")) {
      kind = LineKind::kEvent;
    } else if (StartsWith(body, automaton) && body.size() > automaton.size()) {
      int a = body[automaton.size()] - '0';
      kind = static_cast<LineKind>(a);
      if (body.find(started) != std::string_view::npos) frames.push_back(a);
      if (body.find(finished) != std::string_view::npos && !frames.empty()) frames.pop_back();
    } else if (!frames.empty()) {
      kind = static_cast<LineKind>(frames.back());
    }
    out.push_back({pos, end, next, kind});
    pos = next;
  }
  return out;
}

inline std::string Cp(std::string_view utf8) {
  std::string s;
  Utf8ToCp1251(utf8, s);
  return s;
}

}  // namespace vantrel::logtest
