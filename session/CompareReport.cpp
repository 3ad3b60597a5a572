/*
 * Turns a Comparison into a report for people or into one JSON object, building each as a single
 * string. Both forms give the protocol difference, then the state of each run at the first
 * differing step, then the stats. Figures pairs the values of the two stats texts for both forms,
 * so they take their differences from the same place. State and stats arrive as JSON text and are
 * inserted as they are, while names, messages and protocol lines go through AppendJsonString.
 */
#include "session/CompareReport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "protocol/Cp1251.h"
#include "protocol/Translate.h"
#include "session/ScenarioJson.h"

namespace vantrel::session {
namespace {

constexpr std::size_t kRangesShown = 50;

std::string LineUtf8(const ProtocolLine& line, bool english) {
  std::string out;
  if (english)
    AppendEnglishLineUtf8(line.text, out);
  else
    out = Cp1251ToUtf8(line.text);
  return out;
}

// Takes the text as a number only when strtod consumes all of it, so "12" gives 12 while "12 s"
// gives nothing. Infinities and NaN are refused too, which keeps them out of the differences.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The shortest text that reads back as v, with a sign.
std::string Signed(double v) {
  // The shortest form of a double takes at most 24 characters, so 40 is room enough.
  char buf[40];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string out(buf, ec == std::errc() ? end : buf);
  // A negative value brings its own sign and 0 gets none: 2.5 gives "+2.5", -2.5 gives "-2.5".
  return v > 0 ? "+" + out : out;
}

struct Figure {
  std::string name, a, b;
  std::optional<double> difference;  // b - a, when both are numbers
};

std::vector<Figure> Figures(const Comparison& c) {
  const std::vector<JsonField> a = JsonFields(c.statsA), b = JsonFields(c.statsB);
  std::vector<Figure> out;
  // Values are paired by position, not by name, so both stats texts must list the same figures in
  // the same order. The name comes from A, and the surplus of a longer list is left out.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    Figure f{a[i].name, a[i].value, b[i].value, std::nullopt};
    const auto x = Number(f.a), y = Number(f.b);
    if (x && y) f.difference = *y - *x;
    out.push_back(std::move(f));
  }
  return out;
}

// Tells three cases apart: a line to quote, a step whose lines have run out on this side, and a
// step this side does not have. hasStep matters only when there is no line.
void LineReport(std::string& out, const char* side, const ProtocolLine& line, bool hasStep,
                std::uint32_t k, bool english) {
  out += "  ";
  out += side;
  if (line.present())
    out += ", line " + std::to_string(line.number) + ": " + LineUtf8(line, english) + "\n";
  else if (hasStep)
    out += ": its block of step " + std::to_string(k) + " ends where the other's goes on\n";
  else
    out += ": no step " + std::to_string(k) + " in its protocol\n";
}

void StateReport(std::string& out, const char* side, const std::string& state, std::uint32_t k,
                 const RunEnd& end) {
  out += "  ";
  out += side;
  if (!state.empty())
    out += ": " + state + "\n";
  else
    out += ": no moment at step " + std::to_string(k) + " (its run ends at step " +
           std::to_string(end.step) + ")\n";
}

void JsonLine(std::string& out, const ProtocolLine& line, bool english) {
  if (!line.present()) {
    out += "null";
    return;
  }
  out += "{\"line\":" + std::to_string(line.number) + ",\"step\":" + std::to_string(line.step) +
         ",\"text\":";
  AppendJsonString(out, LineUtf8(line, english));
  out += "}";
}

void JsonRun(std::string& out, const RunEnd& end) {
  out += "{\"status\":" + std::to_string(end.status) + ",\"step\":" + std::to_string(end.step) +
         ",\"bytes\":" + std::to_string(end.bytes) + ",\"message\":";
  AppendJsonString(out, end.message);
  out += "}";
}

}  // namespace

std::string RangesText(const std::vector<StepRange>& ranges, std::size_t most) {
  std::string out;
  std::size_t shown = 0;
  for (const StepRange& r : ranges) {
    // Tested before a range is written, so the closing words appear only when something is left
    // over. With most = 2, the ranges 5-7, 12 and 20-21 give "5-7, 12, and 1 more ranges".
    if (shown == most) {
      out += ", and " + std::to_string(ranges.size() - shown) + " more ranges";
      break;
    }
    if (shown++ > 0) out += ", ";
    out += std::to_string(r.first);
    if (r.last != r.first) out += "-" + std::to_string(r.last);
  }
  return out;
}

std::string CompareReportText(const Comparison& c, bool english) {
  std::string out;
  for (auto [side, end] : {std::pair{"A", &c.a}, std::pair{"B", &c.b}})
    if (!end->message.empty()) out += std::string(side) + " stopped early: " + end->message + "\n";
  const ProtocolDifference& d = c.protocol;
  if (d.equal) {
    out += "the protocols are equal (" + std::to_string(c.a.bytes) + " bytes, up to step " +
           std::to_string(c.a.step) + ")\n";
  } else {
    out += "first difference: step " + std::to_string(d.firstStep) + "\n";
    LineReport(out, "A", d.a, d.stepInA, d.firstStep, english);
    LineReport(out, "B", d.b, d.stepInB, d.firstStep, english);
    const std::uint64_t count = d.StepCount();
    out += "differing steps: " + RangesText(d.steps, kRangesShown) + " (" + std::to_string(count) +
           (count == 1 ? " step)\n" : " steps)\n");
    out += "state at step " + std::to_string(d.firstStep) + ":\n";
    StateReport(out, "A", c.stateA, d.firstStep, c.a);
    StateReport(out, "B", c.stateB, d.firstStep, c.b);
    // With one state absent there is nothing to compare, and "none" would wrongly suggest that the
    // states agree.
    if (!c.stateA.empty() && !c.stateB.empty()) {
      out += "  fields that differ:";
      if (c.stateFields.empty()) out += " none";
      for (std::size_t i = 0; i < c.stateFields.size(); ++i)
        out += (i ? ", " : " ") + c.stateFields[i].name;
      out += "\n";
    }
  }
  std::string figures;
  for (const Figure& f : Figures(c)) {
    // The texts are compared, not the numbers: "1" and "1.0" are listed as a change, with a
    // difference of 0.
    if (f.a == f.b) continue;
    figures += "  " + f.name + ": " + f.a + " -> " + f.b;
    if (f.difference) figures += " (" + Signed(*f.difference) + ")";
    figures += "\n";
  }
  out += figures.empty() ? "stats at the end: the same\n" : "stats at the end, A -> B:\n" + figures;
  return out;
}

std::string CompareReportJson(const Comparison& c, bool english) {
  const ProtocolDifference& d = c.protocol;
  std::string out = "{\"equal\":";
  out += d.equal ? "true" : "false";
  out += ",\"first\":";
  if (d.equal) {
    out += "null";
  } else {
    out += "{\"step\":" + std::to_string(d.firstStep) + ",\"a\":";
    JsonLine(out, d.a, english);
    out += ",\"b\":";
    JsonLine(out, d.b, english);
    out += std::string(",\"stepInA\":") + (d.stepInA ? "true" : "false") +
           ",\"stepInB\":" + (d.stepInB ? "true" : "false") + "}";
  }
  out += ",\"steps\":[";
  // A range is written as a pair even when it is one step: step 12 alone becomes [12,12].
  for (std::size_t i = 0; i < d.steps.size(); ++i)
    out += (i ? ",[" : "[") + std::to_string(d.steps[i].first) + "," +
           std::to_string(d.steps[i].last) + "]";
  out += "],\"stepCount\":" + std::to_string(d.StepCount()) + ",\"state\":";
  if (d.equal) {
    out += "null";
  } else {
    out += "{\"step\":" + std::to_string(d.firstStep) + ",\"a\":";
    // An empty state would leave the key without a value and break the JSON, so null stands in for
    // it.
    out += c.stateA.empty() ? "null" : c.stateA;
    out += ",\"b\":";
    out += c.stateB.empty() ? "null" : c.stateB;
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < c.stateFields.size(); ++i) {
      if (i) out += ",";
      AppendJsonString(out, c.stateFields[i].name);
    }
    out += "]}";
  }
  out += ",\"stats\":{\"a\":" + c.statsA + ",\"b\":" + c.statsB + ",\"difference\":{";
  bool first = true;
  for (const Figure& f : Figures(c)) {
    // Figures that are not numbers on both sides are skipped, so the comma depends on what has
    // been written and not on the position in the list.
    if (!f.difference) continue;
    if (!first) out += ",";
    first = false;
    AppendJsonString(out, f.name);
    char buf[40];
    // Signed is not used here because JSON does not allow a number to begin with "+".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *f.difference);
    out += ":" + std::string(buf, ec == std::errc() ? end : buf);
  }
  out += "}},\"runs\":{\"a\":";
  JsonRun(out, c.a);
  out += ",\"b\":";
  JsonRun(out, c.b);
  out += "}}\n";
  return out;
}

}  // namespace vantrel::session
