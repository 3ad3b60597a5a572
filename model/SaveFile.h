// Atomic saving: the bytes go to a temporary file beside the target, which then replaces the
// target by a rename, so a failed save leaves any existing file as it was.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Writes a file's body into fd, from its current position; returns nothing when every byte was
// written, or the reason it failed (the system's message, e.g. "No space left on device").
using SaveBodyWriter = std::function<std::optional<std::string>(int fd)>;

// Each returns nothing on success, or the reason the save failed (naming the file).
std::optional<std::string> SaveFileAtomically(const std::string& path,
                                              const SaveBodyWriter& writeBody);
std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes);

// Writes all of bytes to fd, going on after short writes and interruptions; returns nothing, or the
// system's message for the failure.
std::optional<std::string> WriteAll(int fd, std::string_view bytes);

}  // namespace vantrel
