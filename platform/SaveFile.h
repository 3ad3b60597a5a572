// Atomic saving: the bytes go to a temporary file in the target's folder, which then replaces the
// target by a rename, so a failed or interrupted save leaves any existing file as it was.
//
// The rules, in the order they are applied:
// - Symbolic links are followed to the file they name, as a shell redirection does: the link stays,
//   the file it names is replaced, and a dangling link's target is created. A loop fails with the
//   system's "Too many levels of symbolic links".
// - A target that is the process's own standard output or standard error (the same file, pipe or
//   terminal, for instance "/dev/stdout") is written through that stream in place, at its current
//   position, and never replaced.
// - Only a regular file is replaced: a folder, a device or a FIFO is refused, and so is a read-only
//   file.
// - An existing file keeps its mode without the set-user-ID and set-group-ID bits; as root it also
//   keeps its owner and group. A new file gets 0666 less the umask, applied by the kernel.
// - A file with other hard links is rewritten in place so that every link shows the new bytes: the
//   temporary copy is written and synced first (a full disk is found before the file is touched),
//   then its bytes are copied into the file.
// - The temporary is unnamed (O_TMPFILE) where the file system allows; elsewhere it has a short
//   name of its own, so a target name of up to 255 bytes can be saved. The file is synced before
//   it is put in place, and the folder after.
// - SIGINT, SIGTERM or SIGHUP during a save (where their action is the default one) remove the
//   temporary and then end the process with that signal as usual; while a file is rewritten in
//   place the signal waits until the bytes are whole.
// Saves from several threads of one process run one after another.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

// Writes a file's body into fd, from its current position; returns nothing when every byte was
// written, or the reason it failed (the system's message, e.g. "No space left on device").
using SaveBodyWriter = std::function<std::optional<std::string>(int fd)>;

// Each returns nothing on success, or the reason the save failed (naming the file).
std::optional<std::string> SaveFileAtomically(const std::string& path,
                                              const SaveBodyWriter& writeBody);
std::optional<std::string> SaveFileAtomically(const std::string& path, std::string_view bytes);

// For tests: when set, saves take the named temporary that file systems without O_TMPFILE get.
void SetNamedTemporaryForTesting(bool named);

}  // namespace vantrel::platform
