// Atomic saving: the bytes go to a temporary file beside the target, which then replaces the
// target by a rename, so a failed save leaves any existing file as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Returns nothing on success, or the reason the save failed (naming the file).
std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace vantrel
