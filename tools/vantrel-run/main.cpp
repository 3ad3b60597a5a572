// vantrel-run [SCENARIO]: runs a scenario headless and writes the protocol to standard output.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include "protocol/Store.h"
#include "tools/vantrel-run/Scenario.h"

namespace {

int RunMain(int argc, char** argv, std::unique_ptr<vantrel::scenario::Runner>& runner) {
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
  std::string().swap(text);

  // The protocol goes to a file in the cache folder, so its length is limited by the disk;
  // where that folder cannot be used it stays in memory, as the message says.
  std::string problem;
  const StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::cerr << "vantrel-run: " << problem << '\n';
  runner = std::make_unique<scenario::Runner>();
  problem.clear();
  if (!runner->simulator().protocol.UseStore(settings, &problem) && !problem.empty())
    std::cerr << "vantrel-run: " << problem << "; the protocol is kept in memory\n";
  return runner->Run(parsed.commands, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<vantrel::scenario::Runner> runner;
  int status = 0;
  try {
    status = RunMain(argc, argv, runner);
  } catch (const std::bad_alloc&) {
    std::cerr << "vantrel-run: out of memory; the run stops here\n";
    status = 1;
  }
  if (!runner) return status;
  // The protocol leaves in the kernel where it can: copied from its file to standard output.
  std::cerr.flush();
  std::fflush(stdout);
  if (auto failure = runner->simulator().protocol.WriteTo(STDOUT_FILENO)) {
    std::cerr << "vantrel-run: cannot write the protocol to standard output: " << *failure << '\n';
    return 1;
  }
  return status;
}
