// Arbitrary bytes as a passenger's name: the code page conversion must refuse bad UTF-8, turn
// what code page 1251 cannot hold into '?', and give text that converts back to valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/Simulator.h"
#include "protocol/Cp1251.h"
#include "session/ScenarioJson.h"

using namespace vantrel;

namespace {
std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string bytes;
  const bool ok = Utf8ToCp1251(text, bytes);
  if (ok != IsValidUtf8(text)) __builtin_trap();
  if (!ok) return 0;
  if (bytes.size() != CodePoints(text)) __builtin_trap();  // one byte per character
  const std::string back = Cp1251ToUtf8(bytes);
  if (!IsValidUtf8(back)) __builtin_trap();
  std::string again;
  if (!Utf8ToCp1251(back, again) || again != bytes) __builtin_trap();

  // The name through the model: entered, written to the protocol, shown in the state.
  LcgRandom random(1);
  Simulator sim(random);
  sim.Start();
  sim.OnAddHuman([&](Human& h) {
    h.name = bytes.substr(0, 20);
    h.currentFloor = 2;
    h.targetFloor = 3;
    return true;
  });
  for (int i = 0; i < 30; ++i) sim.OnStep();
  if (!IsValidUtf8(session::StateJson(sim))) __builtin_trap();
  return 0;
}
