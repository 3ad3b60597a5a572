// Linked into every test program: a test run started by hand, without the test driver's
// environment, still keeps the protocol's store files (and any vantrel-run it starts) out of the
// user's cache folder.
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

const bool kStoreSet = [] {
  const char* dir = std::getenv("VANTREL_STORE_DIR");
  if (dir && *dir) return false;
  std::error_code ec;
  const auto folder = std::filesystem::temp_directory_path(ec) / "vantrel-test-store";
  std::filesystem::create_directories(folder, ec);
  ::setenv("VANTREL_STORE_DIR", folder.c_str(), 1);
  return true;
}();

}  // namespace
