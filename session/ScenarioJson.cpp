/*
 * Builds the JSON by appending to a single string, with no tree of values in between. A small
 * writer object puts the opening bracket when it is constructed and the closing one when it is
 * destroyed, so the C++ scopes in StateJson and StatsJson mirror the nesting of the output. Nested
 * writers share the outer one's string, so an inner one must be destroyed before the outer one
 * starts its next member.
 */
#include "session/ScenarioJson.h"

#include <cstdio>
#include <string_view>

#include "protocol/Cp1251.h"

namespace vantrel::session {

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (char c : utf8) {
    // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would pass
    // the test below 0x20; as unsigned they are 0x80 or more and are copied unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

namespace {

void AppendString(std::string& out, std::string_view cp1251) {
  AppendJsonString(out, Cp1251ToUtf8(cp1251));
}

void AppendReal(std::string& out, double v) {
  char buf[40];
  // Seventeen significant digits let a reader get back the same double, at the price of output
  // such as 0.10000000000000001 for 0.1.
  std::snprintf(buf, sizeof buf, "%.17g", v);
  out += buf;
}

// Writes one JSON object or array into a string: the separators and keys are its business, so
// each value is written with one call.
class Json {
 public:
  explicit Json(std::string& out, char open = '{') : out_(out), close_(open == '[' ? ']' : '}') {
    out_.push_back(open);
  }
  ~Json() { out_.push_back(close_); }
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;

  // Starts the next member (a key, or nothing in an array) and gives the string for its value.
  std::string& Next(const char* key = nullptr) {
    // The comma goes before every member but the first, so each call must be followed by exactly
    // one value. The key is copied without escaping and must need none.
    if (!first_) out_.push_back(',');
    first_ = false;
    if (key) {
      out_.push_back('"');
      out_ += key;
      out_ += "\":";
    }
    return out_;
  }
  template <class Int>
  void Integer(const char* key, Int v) {
    // A bool is promoted to int here, so it comes out as 0 or 1, not as true or false.
    Next(key) += std::to_string(v);
  }
  template <class Int>
  void Integer(Int v) {
    Integer(nullptr, v);
  }
  void Real(const char* key, double v) { AppendReal(Next(key), v); }
  void Real(double v) { Real(nullptr, v); }
  void String(std::string_view cp1251) { AppendString(Next(), cp1251); }

 private:
  std::string& out_;
  char close_;
  bool first_ = true;
};

void Names(std::string& out, const HumanList& list) {
  Json names(out, '[');
  for (const auto& h : list) names.String(h->name);
}

void Durations(Json& o, const char* key, const DurationStats& d) {
  Json inner(o.Next(key));
  inner.Integer("count", d.Count());
  inner.Real("mean", d.Mean());
  inner.Real("median", d.Median());
  inner.Integer("max", d.Max());
}

}  // namespace

std::string StateJson(const Simulator& sim) {
  const RunRecord& r = sim.record();
  const AutomatonA0& a0 = sim.A0();
  const ShaftState& sh = sim.shaft();
  std::string out;
  out.reserve(512);
  {
    // The inner block destroys this writer, which adds the last brace, before the return statement
    // takes the string.
    Json o(out);
    o.Integer("time", r.modelTime);
    o.Integer("next", r.nextHumanNumber);
    o.Integer("onFloors", r.menOnFloors);
    o.Integer("waiting", r.menWaiting);
    o.Integer("inLift", r.menInLift);
    o.Integer("a0", a0.state());
    o.Integer("a1", a0.A1().state());
    o.Integer("a2", a0.A2().state());
    o.Integer("floor", sh.floorCounter);
    o.Integer("indicator", sh.indicator);
    o.Integer("inactivity", sh.inactivityTimer);
    o.Integer("controllerTimer", sh.controllerTimer);
    o.Integer("doorsTimer", sh.doorsTimer);
    o.Integer("newCalls", sh.newCallsFlag);
    o.Integer("accelerated", sh.accelerated);
    o.Real("cabin", sh.cabinPosition);
    {
      Json doors(o.Next("doors"), '[');
      for (double opening : sh.doorOpening) doors.Real(opening);
    }
    {
      Json calls(o.Next("calls"), '[');
      for (std::int32_t count : sh.callStore) calls.Integer(count);
    }
    o.Integer("enterExit", sim.enterExitTimer());
    {
      Json queues(o.Next("queues"), '[');
      // Every floor gets an array, an empty queue giving [], so the position in the list is the
      // floor number.
      for (int f = 0; f < kFloorCount; ++f) Names(queues.Next(), sim.floorQueue(f));
    }
    Names(o.Next("pending"), sim.pendingList());
    Names(o.Next("cabinList"), sim.cabinList());
    {
      Json boxes(o.Next("boxes"), '[');
      for (bool box : r.cabinCallBoxes) boxes.Integer(box ? 1 : 0);
    }
    o.Integer("writeLog", r.writeLog);
    o.Integer("live", r.live ? 1 : 0);
  }
  return out;
}

std::string StatsJson(const Simulator& sim) {
  const RunStats& st = sim.stats();
  std::string out;
  {
    Json o(out);
    o.Integer("steps", sim.record().modelTime);
    o.Integer("entered", st.entered);
    o.Integer("delivered", st.delivered);
    o.Integer("walkedAway", st.walkedAway);
    // The same counter that StateJson writes as "onFloors"; its "waiting" is "scheduledNow" here.
    o.Integer("waitingNow", sim.record().menOnFloors);
    o.Integer("scheduledNow", sim.record().menWaiting);
    o.Integer("ridingNow", sim.record().menInLift);
    Durations(o, "wait", st.waitTime);
    Durations(o, "ride", st.rideTime);
    {
      Json floors(o.Next("floors"), '[');
      for (const FloorStats& fs : st.floors) {
        // Destroyed at the end of each pass, so its brace is written before the next floor's
        // comma: [{...},{...}].
        Json floor(floors.Next());
        floor.Integer("entered", fs.entered);
        floor.Integer("delivered", fs.delivered);
        floor.Integer("walkedAway", fs.walkedAway);
      }
    }
    o.Integer("trips", st.trips);
    o.Integer("doorCycles", st.doorCycles);
  }
  return out;
}

}  // namespace vantrel::session
