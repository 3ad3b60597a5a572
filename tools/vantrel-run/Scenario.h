// The scenario runner's parts: the parser, the runner and the JSON writer.
#pragma once

#include "tools/vantrel-run/ScenarioJson.h"
#include "tools/vantrel-run/ScenarioParser.h"
#include "tools/vantrel-run/ScenarioRunner.h"
