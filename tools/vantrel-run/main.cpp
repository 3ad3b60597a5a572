// vantrel-run [--english] [SCENARIO]: runs a scenario headless and writes the protocol to
// standard output: its own bytes, or with --english its English rendering as UTF-8 lines
// ending in LF.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "protocol/Translate.h"
#include "tools/vantrel-run/Scenario.h"

namespace {

// Writes the English rendering slice by slice: the slices, cut at line ends, are translated
// on several threads at once and written in order, so the English text is never held whole
// and the translation costs little more than the writing.
bool WriteEnglish(std::string_view bytes, std::FILE* out) {
  constexpr std::size_t kSlice = 4 << 20;
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::deque<std::future<std::string>> pending;
  bool ok = true;
  auto writeFirst = [&] {
    const std::string english = pending.front().get();
    pending.pop_front();
    ok = ok && std::fwrite(english.data(), 1, english.size(), out) == english.size();
  };
  while (!bytes.empty()) {
    std::size_t cut = bytes.size();
    if (cut > kSlice) {
      const std::size_t end = bytes.find("\r\n", kSlice);
      cut = end == std::string_view::npos ? bytes.size() : end + 2;
    }
    const std::string_view slice = bytes.substr(0, cut);
    bytes.remove_prefix(cut);
    const bool last = bytes.empty();
    pending.push_back(std::async(std::launch::async, [slice, last] {
      std::string english;
      english.reserve(slice.size() + slice.size() / 8);
      vantrel::AppendEnglishLinesUtf8(slice, english, "\n", last);
      return english;
    }));
    if (pending.size() >= 2 * threads) writeFirst();
  }
  while (!pending.empty()) writeFirst();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  bool english = false;
  if (argc > 1 && std::string_view(argv[1]) == "--english") {
    english = true;
    --argc;
    ++argv;
  }
  if (argc > 2) {
    std::cerr << "usage: vantrel-run [--english] [SCENARIO]\n";
    return 2;
  }
  std::string text;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "vantrel-run: cannot read \"" << argv[1] << "\"\n";
      return 2;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      std::cerr << "vantrel-run: cannot read \"" << argv[1] << "\"\n";
      return 2;
    }
  } else {
    std::ostringstream buf;
    buf << std::cin.rdbuf();
    text = buf.str();
  }

  scenario::Parsed parsed = scenario::Parse(text);
  if (parsed.error) {
    std::cerr << "vantrel-run: " << *parsed.error << '\n';
    return 2;
  }
  scenario::Runner runner;
  int status = runner.Run(parsed.commands, std::cerr);
  const std::string_view bytes = runner.simulator().protocol.Bytes();
  std::cerr.flush();
  const bool written = english ? WriteEnglish(bytes, stdout)
                               : std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  if (!written || std::fflush(stdout) != 0) {
    std::cerr << "vantrel-run: cannot write the protocol to standard output\n";
    return 1;
  }
  return status;
}
