// The protocol's stores: the file store holds exactly what the in-memory one holds, gives its
// space back on a clear, and copies its bytes out to any kind of file; the settings' values.
#include "protocol/Store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "model/Random.h"
#include "model/Simulator.h"
#include "platform/FileStore.h"
#include "platform/Prefault.h"
#include "protocol/ByteBuffer.h"
#include "protocol/Protocol.h"

namespace vantrel {
namespace {

// The folder the tests' stores use: the one the test run names, never the user's cache.
StoreSettings TestStore() {
  StoreSettings s;
  const char* dir = std::getenv("VANTREL_STORE_DIR");
  // Unset, empty and "memory" all lead to a folder under the system's temporary one. The last
  // would keep the protocol in memory, and these tests need a real file.
  s.folder = dir && *dir && std::string(dir) != "memory"
                 ? dir
                 : (std::filesystem::temp_directory_path() / "vantrel-test-store").string();
  // Keeps no space free, so a nearly full disk does not make the store refuse lines in tests that
  // are not about that.
  s.keepBytes = 0;
  return s;
}

struct Busy {
  // Declared before the simulator, which is built from it. The fixed seed makes two of these
  // produce the same lines, so that their stores can be compared byte for byte.
  LcgRandom random{20261224};
  Simulator sim{random};
  explicit Busy(bool inFile) {
    if (inFile) {
      // The store has to be chosen before Start, so that the first lines already go to it.
      std::string why;
      EXPECT_TRUE(sim.UseProtocolStore(TestStore(), &why)) << why;
      // A store that fell back to memory would make every comparison below pass without testing
      // the file.
      EXPECT_TRUE(sim.protocol().InFile());
    }
    sim.Start();
    sim.OnLive(true);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) sim.OnStep();
  }
};

blkcnt_t Blocks(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  // Counts the 512-byte blocks really allocated, not the file's length, because a file can keep
  // its length after its space has been given back.
  return st.st_blocks;
}

std::string ReadAll(int fd) {
  std::string out;
  char buf[65536];
  // The loop ends on 0, the end of the data, and on -1, an error. For a pipe the end comes only
  // when every writing end has been closed.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  return out;
}

TEST(Store, TheFileStoreHoldsExactlyTheBytesOfTheMemoryStore) {
  // Clears in between, with a view keeping cleared text aside and without one.
  for (bool retain : {false, true}) {
    // Both run the same steps from the same seed, so any difference between them comes from the
    // store.
    Busy memory(false), file(true);
    memory.sim.protocolWatch().SetRetainCleared(retain);
    file.sim.protocolWatch().SetRetainCleared(retain);
    for (int round = 0; round < 3; ++round) {
      memory.Steps(7000);
      file.Steps(7000);  // about 3 MB: several chunks and a move of the mapping
      ASSERT_EQ(file.sim.protocol().Bytes(), memory.sim.protocol().Bytes()) << retain << round;
      memory.sim.ClearProtocol();
      file.sim.ClearProtocol();
      // With retaining on, the cleared text must be the same from either store. With it off, both
      // must agree on what is left.
      EXPECT_EQ(file.sim.protocolWatch().Retained(), memory.sim.protocolWatch().Retained())
          << retain;
      // Released only after the second round, so with retaining on that round writes and clears
      // while the first round's text is still kept aside, and the third starts with nothing kept.
      if (round == 1) {
        memory.sim.protocolWatch().ReleaseRetained();
        file.sim.protocolWatch().ReleaseRetained();
      }
    }
    EXPECT_FALSE(file.sim.protocol().Full());
  }
}

TEST(Store, BothStoresHoldTheSameBytesAsTheyGrowWhilePagesAreFaultedInAhead) {
  // About 70 MB: the memory block moves as it doubles, and the file's reserve grows chunk by
  // chunk, each while the pages ahead of the writer are being faulted in.
  Busy memory(false), file(true);
  memory.Steps(170000);
  file.Steps(170000);
  ASSERT_GT(file.sim.protocol().Size(), std::size_t{64} << 20);
  EXPECT_TRUE(file.sim.protocol().Bytes() == memory.sim.protocol().Bytes());
  EXPECT_FALSE(file.sim.protocol().Full());
}

// Past 256 MiB (less on a small machine) the bytes far behind the writer go to the disk, their
// pages unmapped from the process first: they read back whole, in the mapping and in the file,
// after the mapping has grown past its first GiB (it may move), and take new bytes when the
// text goes back and is written again.
TEST(Store, BytesSentToTheDiskReadBackAndTakeNewBytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  constexpr std::size_t kChunks = 320;
  ByteBuffer b;
  std::string why;
  ASSERT_TRUE(b.UseFile(TestStore().folder, 0, &why)) << why;
  const std::optional<std::uint64_t> free = platform::FreeBytes(b.fd());
  if (!free || *free < (std::uint64_t{3} << 30)) GTEST_SKIP() << "less than 3 GiB free";
  auto chunk = [](std::size_t i, char round) {
    std::string c(kMiB, '\0');
    for (std::size_t k = 0; k < c.size(); k += 97) c[k] = static_cast<char>(i * 31 + k + round);
    c[0] = round;
    return c;
  };
  auto check = [&](char round, std::size_t fromChunk) {
    std::string file(kMiB, '\0');
    for (std::size_t i = 0; i < kChunks; ++i) {
      const std::string want = chunk(i, i < fromChunk ? 'a' : round);
      ASSERT_TRUE(b.View().substr(i * kMiB, kMiB) == want) << round << " chunk " << i;
      ASSERT_EQ(::pread(b.fd(), file.data(), kMiB, static_cast<off_t>(i * kMiB)),
                static_cast<ssize_t>(kMiB));
      ASSERT_TRUE(file == want) << round << " chunk " << i << " in the file";
    }
  };
  for (std::size_t i = 0; i < kChunks; ++i) b.append(chunk(i, 'a'));
  ASSERT_EQ(b.size(), kChunks * kMiB);
  b.reserve((std::size_t{1} << 30) + 64 * kMiB);
  ASSERT_FALSE(b.full());
  check('a', 0);
  b.truncate(8 * kMiB);  // back, as a history goes, and forward with other bytes
  for (std::size_t i = 8; i < kChunks; ++i) b.append(chunk(i, 'b'));
  ASSERT_FALSE(b.full());
  check('b', 8);
}

// The write-backs waiting for their thread hold a descriptor each: ranges that follow on from
// each other in one file share one, and a burst over many files holds at most a few, however
// slow the disk.
TEST(Store, WriteBacksWaitingHoldFewDescriptors) {
  const std::string folder = TestStore().folder;
  ASSERT_FALSE(platform::PrepareFolder(folder));
  const std::string block(std::size_t{1} << 16, 'w');
  const std::size_t before = testing::OpenDescriptors();
  std::string why;
  const int one = platform::OpenUnnamedFile(folder, &why);
  ASSERT_GE(one, 0) << why;
  for (std::size_t i = 0; i < 200; ++i) {
    ASSERT_EQ(::pwrite(one, block.data(), block.size(), static_cast<off_t>(i * block.size())),
              static_cast<ssize_t>(block.size()));
    platform::QueueWriteBack(one, i * block.size(), block.size());
    // The file, one range in flight and one waiting.
    ASSERT_LE(testing::OpenDescriptors(), before + 3) << "range " << i;
  }
  platform::CloseFile(one);
  for (int i = 0; i < 100; ++i) {
    const int fd = platform::OpenUnnamedFile(folder, &why);
    ASSERT_GE(fd, 0) << why;
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 0), static_cast<ssize_t>(block.size()));
    platform::QueueWriteBack(fd, 0, block.size());
    platform::CloseFile(fd);
    ASSERT_LE(testing::OpenDescriptors(), before + 9) << "file " << i;
  }
}

// The address space runs out while the protocol grows: the store is the one that finds it
// full, and the rest of the process still has room after it (the step's end, the message, the
// output), not just what the last line left over.
TEST(Store, AStoreThatMeetsTheAddressSpaceLimitLeavesRoomForTheRest) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under an address space limit";
#endif
  struct Case {
    bool inFile;
    std::size_t least;  // the store takes at least this much of the 96 MiB
  };
  for (const Case c : {Case{false, std::size_t{64} << 20}, Case{true, std::size_t{32} << 20}}) {
    // The limit lowers the hard value too, which an ordinary process cannot raise again, so it is
    // set in a child and ends with it.
    const pid_t child = ::fork();
    if (child == 0) {
      std::size_t pages = 0;
      std::FILE* statm = std::fopen("/proc/self/statm", "r");
      // The first number in statm is the whole address space in pages, the quantity RLIMIT_AS
      // limits.
      if (!statm || std::fscanf(statm, "%zu", &pages) != 1) ::_exit(10);
      std::fclose(statm);
      const rlim_t now = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      // The limit is what the process already uses plus 96 MiB, so the room for the store does not
      // depend on how much the test program has mapped.
      const rlim_t limit = now + (rlim_t{96} << 20);
      const rlimit lim{limit, limit};
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(11);
      Busy b(c.inFile);
      // The child reports through exit codes because a failed expectation in it would not reach
      // the parent. It leaves with _exit so that it neither flushes the parent's buffered output
      // nor runs its exit handlers.
      if (b.sim.protocol().InFile() != c.inFile) ::_exit(12);
      // The step count is bounded, so a store that never reports full ends with code 1 instead of
      // running on.
      for (int i = 0; i < 2000000 && !b.sim.protocol().Full(); ++i) b.sim.OnStep();
      if (!b.sim.protocol().Full()) ::_exit(1);
      if (b.sim.protocol().Size() < c.least) ::_exit(2);
      try {
        // Three MiB stand for what the process still needs once the store is full. The block is
        // filled as it is built, so it has to be really usable.
        std::vector<char> rest(std::size_t{3} << 20, 'x');
        if (rest.back() != 'x') ::_exit(4);
      } catch (const std::bad_alloc&) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    // A failed fork gives -1, and waiting for that would wait for any child at all.
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // 1: never full; 2: full too early; 3: no room left after it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "in file " << c.inFile << ": status " << status;
  }
}

// Pages of the range that are resident.
std::size_t Resident(char* base, std::size_t length) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // One byte for each page, so the length is expected to be a whole number of pages and the base
  // to start one, which mincore requires.
  std::vector<unsigned char> in(length / page);
  EXPECT_EQ(::mincore(base, length, in.data()), 0);
  std::size_t n = 0;
  // Only the lowest bit of each byte says whether the page is resident. The others are reserved,
  // so they are masked off.
  for (unsigned char c : in) n += c & 1;
  return n;
}

TEST(Prefault, PagesAskedForBecomePresentAndNoOthers) {
  if (!platform::PrefaultWorks()) GTEST_SKIP() << "the system cannot populate pages ahead";
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t length = std::size_t{8} << 20;
  // A new anonymous mapping has no page present until one is touched, so what becomes resident
  // below comes from the ask.
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  // An ask that starts inside a page: the pages wholly inside it are faulted in.
  platform::PrefaultAhead(base, 100, length / 2);
  // With pages of 4096 bytes half of 8 MiB is 1024 pages. The first is left out because the ask
  // starts at byte 100 inside it, which gives 1023.
  const std::size_t wanted = length / 2 / page - 1;
  // The pages are faulted in by other threads, so the test waits for them, but not beyond a
  // deadline in case they never come.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Resident(base, length) < wanted && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Resident(base, length / 2), wanted);
  EXPECT_EQ(Resident(base, page), 0u) << "the page the ask starts inside";
  EXPECT_EQ(Resident(base + length / 2, length / 2), 0u) << "beyond the ask";
  // The ask is stopped before the range is unmapped, or a thread could still be working on
  // addresses that are gone.
  platform::StopPrefault(base);
  ::munmap(map, length);
}

TEST(Prefault, NoThreadTouchesARangeOnceItsAskIsStopped) {
  if (!platform::PrefaultWorks()) GTEST_SKIP() << "the system cannot populate pages ahead";
  // Large enough that 2 ms should not finish it: the stop has to come while threads are at work.
  const std::size_t length = std::size_t{256} << 20;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  platform::PrefaultAhead(base, 0, length);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  platform::StopPrefault(base);
  // The count is taken as soon as the stop returns. A thread still at work would raise it during
  // the 100 ms that follow.
  const std::size_t stopped = Resident(base, length);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(Resident(base, length), stopped);
  // Shows that the stop came part way. With every page already resident the count could not grow,
  // and the check above would prove nothing.
  EXPECT_LT(stopped, length / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  ::munmap(map, length);
}

TEST(Prefault, AChildOfForkFaultsItsOwnPagesInAhead) {
  if (!platform::PrefaultWorks()) GTEST_SKIP() << "the system cannot populate pages ahead";
  // The parent's pool is busy while it forks: the child must neither hang on its lock nor
  // count on threads it does not have.
  const std::size_t length = std::size_t{4} << 20;
  void* map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  std::atomic<bool> stop{false};
  // Asks and stops without pause, so the fork below is likely to come while another thread is
  // inside the pool.
  std::thread asker([&] {
    while (!stop) {
      platform::PrefaultAhead(base, 0, length);
      platform::StopPrefault(base);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const pid_t child = ::fork();
  if (child == 0) {
    // The child maps a range of its own, so pages the parent had already faulted in do not count
    // for it.
    void* own = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (own == MAP_FAILED) ::_exit(2);
    platform::PrefaultAhead(static_cast<char*>(own), 0, length);
    const std::size_t all = length / static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Waits about 30 seconds at most, then the exit code says whether every page arrived.
    for (int i = 0; i < 30000 && Resident(static_cast<char*>(own), length) < all; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::_exit(Resident(static_cast<char*>(own), length) == all ? 0 : 1);
  }
  // The thread is stopped and joined before the first ASSERT, since returning with a running
  // std::thread would end the whole program.
  stop = true;
  asker.join();
  ASSERT_GT(child, 0);
  int status = 0;
  bool ended = false;
  // About 60 seconds, twice what the child allows itself, so a child that is only slow still
  // reports its own failure and only one that hangs is killed.
  for (int i = 0; i < 60000 && !ended; ++i) {
    // With WNOHANG waitpid returns 0 while the child runs, so the comparison turns true only once
    // it has ended.
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the child hung";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  platform::StopPrefault(base);
  ::munmap(map, length);
}

TEST(Store, ClearGivesTheSpaceBackOnceTheViewLetsGo) {
  struct Case {
    const char* name;
    bool retain;
  };
  for (const Case& c : {Case{"no view", false}, Case{"a view keeps the cleared text", true}}) {
    Busy m(true);
    m.sim.protocolWatch().SetRetainCleared(c.retain);
    m.Steps(5000);
    // The same descriptor is used before and after the clear: the store keeps its file and gives
    // back only its space.
    const int fd = m.sim.protocol().StoreFile();
    const std::string before(m.sim.protocol().Bytes());
    // Blocks are turned into bytes at 512 each. This shows the file did take up space, without
    // which the zero below would mean nothing.
    ASSERT_GT(Blocks(fd) * 512, static_cast<blkcnt_t>(before.size())) << c.name;
    m.sim.ClearProtocol();
    // While cleared text is kept for a view its space cannot go back, so it is released only after
    // both have been checked.
    if (c.retain) {
      EXPECT_EQ(m.sim.protocolWatch().Retained(), before) << "still shown until the view's refresh";
      EXPECT_GT(Blocks(fd) * 512, static_cast<blkcnt_t>(before.size())) << c.name;
      m.sim.protocolWatch().ReleaseRetained();
    }
    // Nothing at all may stay allocated, whether the clear itself gave the space back or the
    // release did.
    EXPECT_EQ(Blocks(fd), 0) << c.name;
    m.Steps(10);
    EXPECT_FALSE(m.sim.protocol().Bytes().empty()) << "the store takes lines again";
  }
}

TEST(Store, WriteToCopiesEveryByteToAnyKindOfOutput) {
  const std::filesystem::path dir = TestStore().folder;
  // Opening a file with O_CREAT makes the file but not the folder it is in.
  std::filesystem::create_directories(dir);
  for (bool inFile : {false, true}) {
    Busy m(inFile);
    m.Steps(3000);  // over a megabyte: more than a pipe holds
    const std::string bytes(m.sim.protocol().Bytes());
    const std::string name = (dir / "write-to.out").string();

    // A regular file, and one opened for appending after bytes it had.
    for (bool append : {false, true}) {
      // Removed first, so the appending case begins with nothing but the four bytes written below,
      // not with the earlier copy.
      std::filesystem::remove(name);
      int fd = ::open(name.c_str(), O_RDWR | O_CREAT | (append ? O_APPEND : 0), 0600);
      ASSERT_GE(fd, 0);
      if (append) {
        ASSERT_EQ(::write(fd, "old\n", 4), 4);
      }
      // WriteTo returns the reason for a failure, so no value means that everything was written.
      ASSERT_FALSE(m.sim.protocol().WriteTo(fd).has_value());
      // Writing left the offset at the end, and the file is read back through the same descriptor,
      // which is why it was opened for reading too.
      ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
      EXPECT_EQ(ReadAll(fd), (append ? "old\n" : "") + bytes) << inFile << append;
      ::close(fd);
    }
    std::filesystem::remove(name);

    // A pipe, read while it is written.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string got;
    // The text is larger than a pipe holds, so without someone reading at the same time WriteTo
    // would block for ever.
    std::thread reader([&] { got = ReadAll(fds[0]); });
    EXPECT_FALSE(m.sim.protocol().WriteTo(fds[1]).has_value());
    ::close(fds[1]);
    // The reader sees the end only once the writing end is closed, so closing comes before the
    // join, and the join before the text is looked at.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(got, bytes) << inFile;

    // A failing output gives the system's reason.
    int ro = ::open("/dev/null", O_RDONLY);
    // A descriptor opened only for reading makes the first write fail with EBADF, whose system
    // text is expected below.
    auto failed = m.sim.protocol().WriteTo(ro);
    ::close(ro);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, "Bad file descriptor");
  }
}

TEST(Store, AFolderThatCannotBeUsedKeepsTheProtocolInMemory) {
  const std::filesystem::path dir = TestStore().folder;
  std::filesystem::create_directories(dir);
  const std::string aFile = (dir / "not-a-folder").string();
  {
    std::FILE* f = std::fopen(aFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // The first path is itself a file and the second would lie below one. Both must be refused with
  // the same reason, naming the folder asked for.
  for (const std::string& folder : {aFile, aFile + "/below"}) {
    LcgRandom random{1};
    Simulator sim{random};
    StoreSettings s;
    s.folder = folder;
    std::string why;
    EXPECT_FALSE(sim.UseProtocolStore(s, &why));
    EXPECT_NE(why.find("\"" + folder + "\": Not a directory"), std::string::npos) << why;
    EXPECT_FALSE(sim.protocol().InFile());
    // After the refusal the simulator is started as usual, and its first lines show that it still
    // has a working store.
    sim.Start();
    EXPECT_FALSE(sim.protocol().Bytes().empty());
  }
  std::filesystem::remove(aFile);
}

TEST(StoreSettings, KeepFreeValues) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t onTenGiB;  // the bytes kept free on a 10 GiB file system
  };
  // Units are powers of 1024 in every spelling, so 7kb is 7 * 1024 = 7168, and a number without a
  // unit is bytes. Percentages go up to 100 and fractions are refused. The row of twenty nines
  // does not fit in 64 bits and must be refused, not wrapped.
  const Case cases[] = {
      {"0", true, 0},
      {"2G", true, 2 * kGiB},
      {"512M", true, 512u << 20},
      {"5KiB", true, 5120},
      {"7kb", true, 7168},
      {"1234", true, 1234},
      {"10%", true, kGiB},
      {"0%", true, 0},
      {"100%", true, 10 * kGiB},
      {"101%", false, 0},
      {"1.5G", false, 0},
      {"5X", false, 0},
      {"G", false, 0},
      {"-1", false, 0},
      {"5%%", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    StoreSettings s;
    EXPECT_EQ(ParseKeepFree(c.text, s), c.ok) << c.text;
    // A refused value has no amount to compare, so the 0 in those rows is only a filler.
    if (c.ok) {
      EXPECT_EQ(KeepFreeBytes(s, 10 * kGiB), c.onTenGiB) << c.text;
    }
  }
  // By default the smaller of 1 GiB and 5%.
  EXPECT_EQ(KeepFreeBytes(StoreSettings{}, 10 * kGiB), kGiB / 2);
  // 5% would be 5 GiB here, so the limit of 1 GiB applies. On 10 GiB it is half a GiB, and the
  // percentage decides.
  EXPECT_EQ(KeepFreeBytes(StoreSettings{}, 100 * kGiB), kGiB);
}

TEST(StoreSettings, TheEnvironmentPicksTheFolder) {
  // A null pointer stands for a variable that is not set and "" for one set to nothing, which the
  // store's folder treats alike. The order is the store's own variable, then the cache folder,
  // then the home folder, and a relative cache path is passed over.
  struct Case {
    const char* dir;
    const char* cache;
    const char* home;
    bool inMemory;
    const char* folder;
  };
  const Case cases[] = {
      {nullptr, "/c", "/h", false, "/c/vantrel"},
      {nullptr, nullptr, "/h", false, "/h/.cache/vantrel"},
      {nullptr, "relative", "/h", false, "/h/.cache/vantrel"},
      {"", "/c", "/h", false, "/c/vantrel"},
      {"/big/disk", "/c", "/h", false, "/big/disk"},
      {"memory", "/c", "/h", true, ""},
  };
  // Passing null removes the variable, since setenv has no value that means unset.
  auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  auto get = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  // Kept as strings because setenv may invalidate the pointers getenv gave. Unset and empty are
  // both kept as "", and both are put back as unset at the end.
  const std::string saved[3] = {get("VANTREL_STORE_DIR"), get("XDG_CACHE_HOME"), get("HOME")};
  for (const Case& c : cases) {
    set("VANTREL_STORE_DIR", c.dir);
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    std::string problem;
    const StoreSettings s = StoreSettingsFromEnvironment(&problem);
    EXPECT_EQ(s.inMemory, c.inMemory) << c.folder;
    EXPECT_EQ(s.folder, c.folder);
    // None of these settings counts as a problem, not even the relative cache path that is passed
    // over.
    EXPECT_EQ(problem, "");
  }
  set("VANTREL_STORE_KEEP", "lots");
  std::string problem;
  // The folder variable still says "memory" from the last case, so a bad amount is reported even
  // when no file would be used. Only the message matters here, so the settings are dropped.
  StoreSettingsFromEnvironment(&problem);
  EXPECT_NE(problem.find("VANTREL_STORE_KEEP=\"lots\""), std::string::npos) << problem;
  ::unsetenv("VANTREL_STORE_KEEP");
  set("VANTREL_STORE_DIR", saved[0].empty() ? nullptr : saved[0].c_str());
  set("XDG_CACHE_HOME", saved[1].empty() ? nullptr : saved[1].c_str());
  set("HOME", saved[2].empty() ? nullptr : saved[2].c_str());
}

}  // namespace
}  // namespace vantrel
