// A comparison of two runs (Compare.h) as vantrel-run --compare writes it: a report for people,
// or the same as one JSON object. Both are UTF-8; the protocol lines quoted are in Russian, or
// in English when asked.
#pragma once

#include <string>

#include "session/Compare.h"

namespace vantrel::session {

// The report's lines, each ending in LF: the first difference with the line of each, the
// differing steps as ranges, the state of each at the first differing step with the fields
// that differ, and the stats figures at the end that differ.
std::string CompareReportText(const Comparison& c, bool english);

// The same as one line of JSON, ending in LF. Every stats figure is given with its difference.
std::string CompareReportJson(const Comparison& c, bool english);

// The ranges as "5-7, 12, 900001-1000000", at most `most` of them, then how many more.
std::string RangesText(const std::vector<StepRange>& ranges, std::size_t most = SIZE_MAX);

}  // namespace vantrel::session
