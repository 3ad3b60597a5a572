// Texts the program shows in message boxes (UTF-8), and the outcomes of "Add human" that
// carry them.
#pragma once

#include <optional>
#include <string_view>

#include "model/Display.h"

namespace vantrel {

enum class AddOutcome { kCancelled, kEntered, kScheduled, kInHurry, kAlreadySatisfied, kTooLate };

struct UserMessage {
  MessageIcon icon;
  std::string_view text;
};

namespace usermsg {

inline constexpr UserMessage kInHurry = {MessageIcon::kWarning, "Oh, he is in a hurry!"};
inline constexpr UserMessage kAlreadySatisfied = {MessageIcon::kWarning,
                                                  "This humans wishes are already satisfied!"};
inline constexpr UserMessage kTooLate = {
    MessageIcon::kError, "Moment, when this person was eager to enter the lift went by!"};
inline constexpr UserMessage kTimeoutsFirstStepOnly = {
    MessageIcon::kError,
    "You can tune timeouts only on the first step!\nIf you want - press \"Reset\" now."};

}  // namespace usermsg

// The message a refused passenger is shown with; none for an outcome that is no refusal.
constexpr std::optional<UserMessage> MessageOf(AddOutcome outcome) {
  switch (outcome) {
    case AddOutcome::kInHurry:
      return usermsg::kInHurry;
    case AddOutcome::kAlreadySatisfied:
      return usermsg::kAlreadySatisfied;
    case AddOutcome::kTooLate:
      return usermsg::kTooLate;
    default:
      return std::nullopt;
  }
}

}  // namespace vantrel
