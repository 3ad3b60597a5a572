// The lift's variables, which the three automata read and write, and the building they move in.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel {

// Floors 0..4; the lift rests at the base floor and returns there when idle.
inline constexpr int kFloorCount = 5;
inline constexpr int kBottomFloor = 0;
inline constexpr int kTopFloor = kFloorCount - 1;
inline constexpr int kBaseFloor = 2;

// The direction indicator.
inline constexpr std::int32_t NEUTRAL = 0;
inline constexpr std::int32_t GOINGUP = 1;
inline constexpr std::int32_t GOINGDOWN = 2;

// The call store: one counter per floor in each of the groups up, down and cabin.
using CallStore = std::array<std::int32_t, 3 * kFloorCount>;
constexpr int UpCall(int floor) { return floor; }
constexpr int DownCall(int floor) { return kFloorCount + floor; }
constexpr int CabinCall(int floor) { return 2 * kFloorCount + floor; }

// The cabin position counts floors down from the level of the top floor: floor f stands at
// position kTopFloor - f, and the cabin's height above the bottom floor is kTopFloor - position.
constexpr double CabinPositionOf(int floor) { return static_cast<double>(kTopFloor - floor); }
constexpr double CabinHeight(double position) { return kTopFloor - position; }

struct ShaftState {
  // Controller A0.
  std::int32_t floorCounter = kBaseFloor;
  std::uint32_t controllerTimer = 0;
  std::int32_t inactivityTimer = -1;
  CallStore callStore{};
  bool newCallsFlag = false;
  std::int32_t indicator = NEUTRAL;
  // Cabin drive A1.
  double cabinPosition = CabinPositionOf(kBaseFloor);
  bool accelerated = false;
  // Doors A2: 0 closed, 1 fully open.
  std::uint32_t doorsTimer = 0;
  std::array<double, kFloorCount> doorOpening{};

  // A new call has been placed: inactivity timer off, new-calls flag set.
  void NoteNewCall() {
    inactivityTimer = -1;
    newCallsFlag = true;
  }
  bool FloorHasCall(int floor) const {
    return callStore[UpCall(floor)] != 0 || callStore[DownCall(floor)] != 0 ||
           callStore[CabinCall(floor)] != 0;
  }

  bool operator==(const ShaftState&) const = default;
};

}  // namespace vantrel
