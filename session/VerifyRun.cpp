/*
 * Takes a scenario's text to an exit status in stages, each needing the one before. Bad text, a
 * failed run or a refused start returns before the search. After the search, a fault only sets the
 * status to 1 and the rest goes on, so the JSON is still printed when a trace could not be
 * written. Traces are written first because that sets each tracePath in the result being printed.
 */
#include "session/VerifyRun.h"

#include <chrono>
#include <cstdio>

#include "session/Scenario.h"
#include "session/ScenarioRunner.h"

namespace vantrel::session {

namespace {

// 1234567 as "1,234,567".
std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits is left: 1234567 gets them at i = 1 (6
    // left) and i = 4 (3 left). The i > 0 test keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace

int RunVerify(const VerifyOptions& options, std::string_view scenario, std::ostream& out,
              std::ostream& err, bool progress, const std::atomic<bool>* interrupted) {
  if (auto error = Check(scenario)) {
    err << "vantrel-run: " << *error << '\n';
    return 2;
  }
  ScenarioRunner runner;
  if (const int status = runner.RunText(scenario, err); status != 0) return status;
  const Simulator& start = runner.simulator();
  Verifier verifier(options);
  if (auto error = verifier.Check(start)) {
    err << "vantrel-run: --verify: " << *error << '\n';
    return 2;
  }
  verifier.CancelWhen(interrupted);

  // On a terminal, one line of progress at most once a second, drawn over itself.
  using Clock = std::chrono::steady_clock;
  // Counting from now means a search shorter than a second draws nothing.
  Clock::time_point shown = Clock::now();
  bool drawn = false;
  VerifyProgressFn report;
  if (progress)
    report = [&](const VerifyProgress& p) {
      const Clock::time_point now = Clock::now();
      // Skipping a redraw must still return true, as false would cancel the search.
      if (now - shown < std::chrono::seconds(1)) return true;
      shown = now;
      const double rate = p.seconds > 0 ? static_cast<double>(p.states) / p.seconds : 0;
      char line[160];
      std::snprintf(line, sizeof line, "\rvantrel-run: %s states, depth %u, %.1f M states/s\033[K",
                    Grouped(p.states).c_str(), p.depth, rate / 1e6);
      err << line << std::flush;
      drawn = true;
      return true;
    };
  VerifyResult result = verifier.Run(start, runner.session().ScenarioText(), report);
  if (drawn) err << "\r\033[K" << std::flush;

  int status = result.Failed() ? 1 : 0;
  if (!result.error.empty()) {
    err << "vantrel-run: the search stopped: " << result.error << '\n';
    status = 1;
  }
  if (auto error = WriteTraces(result, options.traces.value_or("."))) {
    err << "vantrel-run: cannot write a trace: " << *error << '\n';
    status = 1;
  }
  // The flush is inside the test so that a failed write of buffered text shows here.
  if (!(out << VerifyJson(result) << '\n' << std::flush)) {
    err << "vantrel-run: cannot write the result to standard output\n";
    status = 1;
  }
  return status;
}

}  // namespace vantrel::session
