/*
 * Checks SaveFileAtomically against a real file system: tests save a file, then look at the bytes,
 * the mode, the inode and the directory listing left behind. The save returns an optional holding
 * the error text, so ASSERT_FALSE marks a save that worked and ASSERT_TRUE one that had to fail.
 * The TEST_P cases run once for each way of making the temporary, the plain TEST cases once.
 * Whatever would upset the test process itself, such as limits, a umask, deadly signals or
 * replaced standard streams, happens in a child forked by InChild, and the parent judges by the
 * wait status and the disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "model/SaveFile.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs body in a child process and returns its raw wait status.
int InChild(const std::function<int()>& body) {
  // The child gets a copy of the parent's memory, so body can read what it captured, but what it
  // changes there is lost: only the exit code and the files come back.
  pid_t child = ::fork();
  // _exit skips static destructors, exit handlers and stdio flushing, so the child never runs the
  // end of the test program a second time.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

struct stat Stat(const fs::path& p) {
  // Zeroed first, so a path that cannot be read shows size 0 and link count 0 rather than random
  // values. The word "struct" is needed because the function stat hides the type of the same name.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st;
}

// Both ways of making the temporary: unnamed where the file system allows, and the short name.
class SaveFileBothWays : public ::testing::TestWithParam<bool> {
 protected:
  // Chosen before each test and put back to false after it, so the plain TEST cases do not depend
  // on which parameter ran last. Children forked by a test start with the same choice.
  void SetUp() override { SetNamedTemporaryForTesting(GetParam()); }
  void TearDown() override { SetNamedTemporaryForTesting(false); }
};
// The generator's word ends the test's full name, as in
// Temporary/SaveFileBothWays.NamesUpToTheSystemsLimitAreSaved/Named, so a failure tells which form
// broke.
INSTANTIATE_TEST_SUITE_P(Temporary, SaveFileBothWays, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(SaveFileBothWays, FailuresLeaveTheOldFileAndNameIt) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  WriteFile(file, "previous");
  ASSERT_FALSE(SaveFileAtomically(file.string(), "new bytes\r\n"));
  EXPECT_EQ(ReadFile(file), "new bytes\r\n");
  ASSERT_FALSE(SaveFileAtomically(file.string(), ""));  // an empty protocol gives an empty file
  EXPECT_EQ(ReadFile(file), "");

  WriteFile(file, "previous");
  // Renaming over a file needs write permission on the folder, not on the file, so a read-only
  // file survives only if the save looks at the file's own permission.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  auto readOnly = SaveFileAtomically(file.string(), "x");
  ASSERT_TRUE(readOnly);
  EXPECT_NE(readOnly->find(file.string()), std::string::npos);
  EXPECT_EQ(ReadFile(file), "previous");

  fs::path fifo = dir.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // In turn: a folder, a FIFO that nobody reads, a device whose writes fail for lack of space, an
  // empty name, and a path in a folder that does not exist. A plain blocking open of the FIFO for
  // writing would hang here instead of failing.
  for (const std::string& target : {dir.path.string(), fifo.string(), std::string("/dev/full"),
                                    std::string(""), (dir.path / "missing" / "x.txt").string()}) {
    auto why = SaveFileAtomically(target, "x");
    ASSERT_TRUE(why) << target;
    EXPECT_NE(why->find(target), std::string::npos) << *why;
  }
  // Nothing but the read-only file and the FIFO was left behind (no temporary files).
  EXPECT_EQ(dir.Listing(), "fifo\nlog.txt\n");
}

TEST_P(SaveFileBothWays, AFailingWriteKeepsTheOldBytesAndEveryLink) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  fs::path other = dir.path / "other-link.txt";
  WriteFile(file, "previous");
  // The second round adds a hard link, where the bytes have to go into the existing file. The old
  // text survives the failure only if all new bytes are stored elsewhere before that file is
  // touched.
  for (bool linked : {false, true}) {
    if (linked) fs::create_hard_link(file, other);
    int status = InChild([&] {
      // A file size limit makes the write fail part way, as a full disk would.
      struct rlimit lim {
        1024, 1024
      };
      setrlimit(RLIMIT_FSIZE, &lim);
      // By default SIGXFSZ kills the process that crosses the limit. Ignored, it lets the write
      // return an error, which the save can then report.
      signal(SIGXFSZ, SIG_IGN);
      // 100000 bytes against a limit of 1024: the writing starts well and fails later, which is
      // the case where a half-written file could show.
      auto why = SaveFileAtomically(file.string(), std::string(100000, 'x'));
      return why && why->find(file.string()) != std::string::npos ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status)) << linked;
    EXPECT_EQ(WEXITSTATUS(status), 0) << linked;
    EXPECT_EQ(ReadFile(file), "previous") << linked;
    EXPECT_EQ(dir.Listing(), linked ? "log.txt\nother-link.txt\n" : "log.txt\n");
  }
  EXPECT_EQ(ReadFile(other), "previous");
}

TEST_P(SaveFileBothWays, AFileWithOtherHardLinksIsRewrittenSoEveryLinkShowsTheNewBytes) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  fs::path other = dir.path / "other-link.txt";
  WriteFile(file, "a much longer previous text");
  fs::create_hard_link(file, other);
  // A rename would give log.txt a new inode and leave the other name on the old bytes. The same
  // inode with a link count of 2 shows that the existing file was rewritten.
  const ino_t inode = Stat(file).st_ino;
  // From 27 bytes the content shrinks to 5, grows to 300000 and shrinks to 0, so a rewrite that
  // leaves the old tail in place is caught.
  for (const std::string& bytes : {std::string("short"), std::string(300000, 'y'), std::string()}) {
    ASSERT_FALSE(SaveFileAtomically(file.string(), bytes));
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(ReadFile(other), bytes);
    EXPECT_EQ(Stat(file).st_ino, inode);
    EXPECT_EQ(Stat(file).st_nlink, 2u);
  }
  EXPECT_EQ(dir.Listing(), "log.txt\nother-link.txt\n");
}

TEST_P(SaveFileBothWays, LinksAreFollowedAsAShellRedirectionDoes) {
  TempDir dir;
  const fs::path real = dir.path / "real.txt";
  struct Case {
    const char* what;
    std::function<void()> make;  // makes dir/link.txt and whatever it leads to
    fs::path written;            // where the bytes must land
    const char* listing;
  };
  const Case cases[] = {
      {"a link to a file",
       [&] { WriteFile(real, "a"), fs::create_symlink(real, dir.path / "link.txt"); }, real,
       "link.txt\nreal.txt\n"},
      {"a relative chain of links",
       [&] {
         WriteFile(real, "a");
         // A relative target is resolved from the folder that holds the link, not from the working
         // directory, so the save has to do the same at each step of the chain.
         fs::create_symlink("real.txt", dir.path / "middle.txt");
         fs::create_symlink("middle.txt", dir.path / "link.txt");
       },
       real, "link.txt\nmiddle.txt\nreal.txt\n"},
      {"a dangling link", [&] { fs::create_symlink("real.txt", dir.path / "link.txt"); }, real,
       "link.txt\nreal.txt\n"},
      {"a dangling link into a folder",
       [&] {
         fs::create_directory(dir.path / "sub");
         fs::create_symlink("sub/new.txt", dir.path / "link.txt");
       },
       dir.path / "sub" / "new.txt", "link.txt\nsub\n"},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so each starts by emptying it. remove_all deletes a symbolic
    // link itself and does not follow it.
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    c.make();
    auto why = SaveFileAtomically((dir.path / "link.txt").string(), "saved");
    // The streamed part is evaluated only when the assertion fails, so *why is not read while the
    // optional is empty.
    ASSERT_FALSE(why) << c.what << ": " << *why;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.txt")) << c.what;
    EXPECT_EQ(ReadFile(c.written), "saved") << c.what;
    EXPECT_EQ(dir.Listing(), c.listing) << c.what;
  }
}

TEST_P(SaveFileBothWays, ALoopOfLinksFailsWithTheSystemsReason) {
  TempDir dir;
  // Here a leads to b and b back to a, while self leads straight to itself.
  fs::create_symlink("b", dir.path / "a");
  fs::create_symlink("a", dir.path / "b");
  fs::create_symlink("self", dir.path / "self");
  for (const char* name : {"a", "self"}) {
    const std::string path = (dir.path / name).string();
    auto why = SaveFileAtomically(path, "x");
    ASSERT_TRUE(why) << name;
    EXPECT_EQ(*why, "cannot save \"" + path + "\": Too many levels of symbolic links");
  }
  EXPECT_EQ(dir.Listing(), "a\nb\nself\n");
  EXPECT_TRUE(fs::is_symlink(dir.path / "a"));
}

TEST_P(SaveFileBothWays, AnExistingFileKeepsItsModeWithoutSetIdBitsAndAsRootItsOwner) {
  TempDir dir;
  const bool root = ::geteuid() == 0;
  struct Case {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    mode_t kept;
  };
  // Without root a file cannot be given to another user, so those cases fall back to the caller's
  // own ids and the chown below changes nothing.
  const uid_t me = ::geteuid();
  const gid_t myGroup = ::getegid();
  // nobody and nogroup on Debian.
  const Case cases[] = {
      {0640, root ? 65534u : me, root ? 65534u : myGroup, 0640},
      {04755, me, myGroup, 0755},
      {02775, me, myGroup, 0775},
      {06711, root ? 65534u : me, myGroup, 0711},
      {0600, me, myGroup, 0600},
  };
  fs::path file = dir.path / "log.txt";
  for (const Case& c : cases) {
    fs::remove(file);
    WriteFile(file, "old");
    // The owner is set before the mode because chown can clear the set-id bits that chmod is about
    // to set.
    ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    ASSERT_FALSE(SaveFileAtomically(file.string(), "new")) << std::oct << c.mode;
    struct stat st = Stat(file);
    // The mask 07777 drops the file type but keeps the set-id bits, so 04755 must come back as
    // 0755.
    EXPECT_EQ(st.st_mode & 07777, c.kept) << std::oct << c.mode;
    EXPECT_EQ(st.st_uid, c.uid) << std::oct << c.mode;
    EXPECT_EQ(st.st_gid, c.gid) << std::oct << c.mode;
    EXPECT_EQ(ReadFile(file), "new");
  }
  // The loop has already run by now: the skip only marks that the cases for other owners were
  // tried with the caller's own ids.
  if (!root) GTEST_SKIP() << "the owners of other users are tried only as root";
}

TEST_P(SaveFileBothWays, ANewFileGetsTheUmaskFromTheKernel) {
  TempDir dir;
  // Each mode is 0666 without the bits of the mask: 027 takes away group write and all rights of
  // others, which leaves 0640.
  const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
  int i = 0;
  for (const auto& [mask, mode] : cases) {
    // Every case needs a new name, since a file that exists would keep its mode and hide the
    // umask.
    fs::path file = dir.path / ("new" + std::to_string(i++));
    // A plain copy, because C++17 does not let a lambda capture a structured binding.
    const mode_t childMask = mask;
    int status = InChild([&] {
      ::umask(childMask);
      return SaveFileAtomically(file.string(), "x") ? 1 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Stat(file).st_mode & 07777, mode) << std::oct << mask;
  }
}

TEST_P(SaveFileBothWays, NamesUpToTheSystemsLimitAreSaved) {
  TempDir dir;
  // A Linux file name holds at most 255 bytes, so a temporary named by adding characters to the
  // target's own name would not fit for the longest ones.
  for (std::size_t length : {200u, 249u, 250u, 255u}) {
    const fs::path file = dir.path / std::string(length, 'n');
    ASSERT_FALSE(SaveFileAtomically(file.string(), "first")) << length;
    ASSERT_FALSE(SaveFileAtomically(file.string(), "second")) << length;  // and replaced
    EXPECT_EQ(ReadFile(file), "second") << length;
    fs::remove(file);
  }
  auto tooLong = SaveFileAtomically((dir.path / std::string(256, 'n')).string(), "x");
  ASSERT_TRUE(tooLong);
  EXPECT_NE(tooLong->find("File name too long"), std::string::npos) << *tooLong;
  EXPECT_EQ(dir.Listing(), "");
}

TEST_P(SaveFileBothWays, ASignalRemovesTheTemporaryAndEndsTheProcessAsUsual) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
    TempDir dir;
    fs::path file = dir.path / "log.txt";
    WriteFile(file, "previous");
    int status = InChild([&] {
      // An ignored signal stays ignored in a forked child, and then it would not end the process.
      // The default is restored so that the result does not depend on how the tests were started.
      signal(sig, SIG_DFL);
      SaveFileAtomically(file.string(), [&](int fd) -> std::optional<std::string> {
        if (auto why = WriteAll(fd, std::string(1 << 20, 'x'))) return why;
        // Unnamed, the temporary has no name; named, it stands beside the old file.
        const std::size_t entries = GetParam() ? 2 : 1;
        // Exit code 3 tells a wrong number of directory entries from code 5, a save that came back
        // despite the signal. The parent prints the code when no signal ended the child.
        if (static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path),
                                                   fs::directory_iterator())) != entries)
          ::_exit(3);
        ::kill(::getpid(), sig);
        return WriteAll(fd, "more");
      });
      return 5;  // the signal ends the process before the save returns
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.Listing(), "log.txt\n") << sig;
    EXPECT_EQ(ReadFile(file), "previous") << sig;
  }
}

TEST_P(SaveFileBothWays, ASignalWhileAFileIsRewrittenInPlaceWaitsUntilItIsWhole) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  WriteFile(file, "previous");
  fs::create_hard_link(file, dir.path / "other.txt");
  // 64 MiB, so that the copy lasts long enough for the other process to notice it and send its
  // signal midway.
  const std::string bytes(64 << 20, 'z');
  // The return type is spelled out because the body ends in an endless loop: it would be deduced
  // as void, which does not fit std::function<int()>.
  int status = InChild([&]() -> int {
    // The signal comes from another process while the bytes are copied into the file.
    pid_t self = ::getpid();
    // Forked before the save starts, with the pid to signal taken beforehand, since getpid in the
    // sender would give the sender's own.
    pid_t sender = ::fork();
    if (sender == 0) {
      // The file grows from its old size as the bytes are copied in.
      while (Stat(file).st_size <= 8) {
      }
      ::kill(self, SIGTERM);
      ::_exit(0);
    }
    SaveFileAtomically(file.string(), bytes);
    // Should the copy be done before the signal comes, it still ends the process here.
    for (;;) ::pause();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Read through the second name: all the bytes are there although the signal ended the process,
  // so it took effect only after the copy was complete.
  EXPECT_EQ(ReadFile(dir.path / "other.txt"), bytes);
  EXPECT_EQ(dir.Listing(), "log.txt\nother.txt\n");
}

TEST_P(SaveFileBothWays, ConcurrentSavesToOnePathLeaveOneWholeFile) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  std::vector<std::string> bodies;
  // Lengths run from 1000 bytes of 'a' to 36000 of 'h', so a file mixed from two saves equals none
  // of the bodies.
  for (int t = 0; t < 8; ++t) bodies.push_back(std::string(1000 + 5000 * t, char('a' + t)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i)
        if (SaveFileAtomically(file.string(), bodies[t])) ++failures;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string saved = ReadFile(file);
  EXPECT_NE(std::find(bodies.begin(), bodies.end(), saved), bodies.end());
  EXPECT_EQ(dir.Listing(), "log.txt\n");
}

TEST(SaveFile, BothFormsWriteThroughTheProcesssOwnOutputInPlace) {
  TempDir dir;
  const fs::path out = dir.path / "out.txt";
  for (bool callback : {false, true}) {
    for (const char* target : {"/dev/stdout", "/dev/stderr"}) {
      WriteFile(out, "printed before|");
      int status = InChild([&] {
        const int fd = std::string(target) == "/dev/stdout" ? 1 : 2;
        // With O_APPEND the saved bytes land after "printed before|". Replacing or truncating the
        // file would lose that text.
        int file = ::open(out.c_str(), O_WRONLY | O_APPEND);
        ::dup2(file, fd);
        std::optional<std::string> why;
        if (callback)
          why = SaveFileAtomically(target, [fd](int given) -> std::optional<std::string> {
            // The callback must be handed descriptor 1 or 2 itself, not a new one opened on the
            // same target.
            if (given != fd) return std::string("not the stream itself");
            return WriteAll(given, "saved");
          });
        else
          why = SaveFileAtomically(target, "saved");
        return why ? 1 : 0;
      });
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << target << " " << callback;
      EXPECT_EQ(ReadFile(out), "printed before|saved") << target << " " << callback;
      EXPECT_EQ(dir.Listing(), "out.txt\n");
    }
  }
}

TEST(SaveFile, AFolderThatTakesNoNewFilesGivesItsOwnReason) {
  // /proc/self/mem exists, but /proc makes no new files: the reason is that, not "No such file".
  auto why = SaveFileAtomically("/proc/self/mem", "x");
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "cannot save \"/proc/self/mem\": Operation not permitted");
}

TEST(SaveFile, TheBodyWritersFailureIsReportedAndNothingIsLeft) {
  TempDir dir;
  fs::path file = dir.path / "log.txt";
  WriteFile(file, "previous");
  auto why = SaveFileAtomically(file.string(), [](int fd) -> std::optional<std::string> {
    // Some bytes are already in the temporary when the writer gives up. Its text must appear
    // unchanged after the file name, and the old file must stay.
    WriteAll(fd, "half");
    return std::string("No space left on device");
  });
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "cannot save \"" + file.string() + "\": No space left on device");
  EXPECT_EQ(ReadFile(file), "previous");
  EXPECT_EQ(dir.Listing(), "log.txt\n");
}

}  // namespace
}  // namespace vantrel
