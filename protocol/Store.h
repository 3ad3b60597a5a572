// Where the protocol's bytes live: by default in an unnamed file in the user's cache folder, so
// a protocol can grow as long as the disk allows and a crash leaves nothing behind.
//
// Environment:
// - VANTREL_STORE_DIR: the folder of that file (default $XDG_CACHE_HOME/vantrel, or
//   ~/.cache/vantrel, made when missing). The word "memory" keeps the protocol in memory instead
//   (a folder of that name is given as ./memory).
// - VANTREL_STORE_KEEP: the free space the store leaves on that file system: a size in bytes with
//   an optional K, M, G or T (powers of 1024), or a percentage of the file system's size such as
//   "5%". The default is 1 GiB or 5% of the file system, whichever is smaller; 0 lets the store
//   fill the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct StoreSettings {
  bool inMemory = false;
  std::string folder;
  // The free space to keep: a byte count, or a share (0..1) of the file system's size. When
  // neither is given, the smaller of 1 GiB and 5%.
  std::optional<std::uint64_t> keepBytes;
  std::optional<double> keepShare;
  // An open, empty regular file (read and write) to keep the protocol in, in place of an
  // unnamed file in `folder`: a runner's output. UseStore takes it over, and closes it where it
  // cannot be used; the free-space rule does not apply to it, as to no other output.
  int file = -1;
};

// The settings the environment gives. A value that cannot be read sets *error (naming the
// variable) and leaves the default for it.
StoreSettings StoreSettingsFromEnvironment(std::string* error);

// The free space the store leaves on a file system of `total` bytes.
std::uint64_t KeepFreeBytes(const StoreSettings& settings, std::uint64_t total);

// Parses a VANTREL_STORE_KEEP value into settings; false when it is not one.
bool ParseKeepFree(const std::string& text, StoreSettings& settings);

// "1.5 GiB", "312 KiB", "17 bytes": a size for messages.
std::string HumanSize(std::uint64_t bytes);

}  // namespace vantrel
