// vantrel-run [SCENARIO]: runs a scenario headless and writes the protocol to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/vantrel-run/Scenario.h"

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc > 2) {
    std::cerr << "usage: vantrel-run [SCENARIO]\n";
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
  const std::string_view bytes = runner.simulator().protocol().Bytes();
  std::cerr.flush();
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    std::cerr << "vantrel-run: cannot write the protocol to standard output\n";
    return 1;
  }
  return status;
}
