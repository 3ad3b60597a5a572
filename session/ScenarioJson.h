// The runner's JSON objects, each one line: the model's state and the run's statistics.
#pragma once

#include <string>
#include <string_view>

#include "model/Simulator.h"

namespace vantrel::session {

// A UTF-8 text as a JSON string: quoted, with quotes, backslashes and control characters
// escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

// The `state` object: one line of JSON describing the model.
std::string StateJson(const Simulator& sim);
// The `stats` object: one line of JSON with the run's statistics.
std::string StatsJson(const Simulator& sim);

}  // namespace vantrel::session
