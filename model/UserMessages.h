// Texts the program shows in message boxes (UTF-8).
#pragma once

#include <string_view>

namespace vantrel::usermsg {

inline constexpr std::string_view kInHurry = "Oh, he is in a hurry!";
inline constexpr std::string_view kAlreadySatisfied = "This humans wishes are already satisfied!";
inline constexpr std::string_view kTooLate =
    "Moment, when this person was eager to enter the lift went by!";
inline constexpr std::string_view kTimeoutsFirstStepOnly =
    "You can tune timeouts only on the first step!\nIf you want - press \"Reset\" now.";

}  // namespace vantrel::usermsg
