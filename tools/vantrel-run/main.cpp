// vantrel-run [--english] [SCENARIO]: runs a scenario headless and writes the protocol to
// standard output: its own bytes, or with --english its English rendering as UTF-8 lines
// ending in LF.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "protocol/Translate.h"
#include "tools/vantrel-run/Scenario.h"

namespace {

// Writes the English rendering a slice of the protocol at a time, so the English text is
// never held whole.
bool WriteEnglish(std::string_view bytes, std::FILE* out) {
  constexpr std::size_t kSlice = 1 << 20;
  std::string english;
  english.reserve(kSlice * 2);
  while (!bytes.empty()) {
    english.clear();
    const std::string_view slice = bytes.substr(0, kSlice);
    std::size_t used =
        vantrel::AppendEnglishLinesUtf8(slice, english, "\n", slice.size() == bytes.size());
    if (used == 0)
      used = vantrel::AppendEnglishLinesUtf8(bytes, english, "\n", true);  // one long line
    if (std::fwrite(english.data(), 1, english.size(), out) != english.size()) return false;
    bytes.remove_prefix(used);
  }
  return true;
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
