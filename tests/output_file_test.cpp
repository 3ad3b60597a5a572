// The output a long stream is written to: through the page cache, then around it, the bytes in
// the file are exactly those written, after what the file held, with the descriptor's position
// at the end; a file shared with another standard stream, or opened to append, stays in the
// cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/OutputFile.h"

namespace vantrel {
namespace {

using platform::OutputFile;
using testing::ReadFile;
using testing::TempDir;

// Slices of whole lines, of lengths that fall on and off the 4 KiB blocks and 2 MiB chunks.
std::vector<std::string> Slices() {
  std::vector<std::string> slices;
  int line = 0;
  for (std::size_t target :
       {std::size_t{1}, std::size_t{3000}, std::size_t{4096}, (std::size_t{2} << 20) + 17,
        std::size_t{5} << 20, std::size_t{1}, std::size_t{70000}}) {
    std::string s;
    do {
      ++line;
      s += "line " + std::to_string(line) + std::string(line % 53, 'x') + "\r\n";
    } while (s.size() < target);
    slices.push_back(std::move(s));
  }
  return slices;
}

// True when the folder's file system takes O_DIRECT writes at all.
bool TakesDirectWrites(const std::string& folder) {
  const std::string probe = folder + "/probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0644);
  ::unlink(probe.c_str());
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(OutputFile, WritesTheBytesAfterWhatTheFileHeldAndLeavesThePositionAtTheEnd) {
  TempDir dir;
  const std::string path = (dir.path / "out").string();
  const bool directAllowed = TakesDirectWrites(dir.path.string());
  const std::vector<std::string> slices = Slices();
  const struct {
    std::string before;  // what the file held
    std::uint64_t directAfter;
    int flags;
    bool sharedWithStderr;
    bool direct;  // goes around the page cache where the file system allows
  } cases[] = {
      {"", 0, O_WRONLY | O_TRUNC, false, true},
      {std::string(1000, 'h'), 0, O_WRONLY, false, true},  // begins inside a block
      {"", 5000, O_WRONLY | O_TRUNC, false, true},         // from a slice's end onwards
      {"", UINT64_MAX, O_WRONLY | O_TRUNC, false, false},
      {"head\r\n", 0, O_WRONLY | O_APPEND, false, false},
      {"", 0, O_WRONLY | O_TRUNC, true, false},
  };
  for (const auto& c : cases) {
    const std::string name = std::to_string(c.before.size()) + "/" + std::to_string(c.directAfter) +
                             "/" + std::to_string(c.flags) + (c.sharedWithStderr ? "/stderr" : "");
    testing::WriteFile(path, c.before);
    const int fd = ::open(path.c_str(), c.flags);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_END);
    const int savedStderr = ::dup(STDERR_FILENO);
    if (c.sharedWithStderr) ::dup2(fd, STDERR_FILENO);
    bool wentDirect = false;
    std::string expected = c.before;
    {
      OutputFile out(fd, "\r\n", c.directAfter);
      for (const std::string& s : slices) {
        EXPECT_FALSE(out.Write(s)) << name;
        wentDirect = wentDirect || out.direct();
        expected += s;
      }
      EXPECT_FALSE(out.Finish()) << name;
    }
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    EXPECT_EQ(wentDirect, c.direct && directAllowed) << name;
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(expected.size())) << name;
    // A write after the stream goes on from its end.
    ASSERT_EQ(::write(fd, "tail", 4), 4);
    ::close(fd);
    EXPECT_TRUE(ReadFile(path) == expected + "tail") << name;
  }
}

TEST(OutputFile, APipeGetsTheBytesAsTheyCome) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  {
    OutputFile out(pipe[1], "\n", 0);
    EXPECT_FALSE(out.Write("one\ntwo\n"));
    EXPECT_FALSE(out.direct());
    char got[16] = {};
    EXPECT_EQ(::read(pipe[0], got, sizeof got), 8);
    EXPECT_EQ(std::string(got), "one\ntwo\n");
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

}  // namespace
}  // namespace vantrel
