// vantrel-run where its streams, limits and options misbehave: an object that cannot be written
// fails the run, a file-size limit gives complete lines and a message, a non-blocking pipe is
// waited for, and every message begins with the program's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "TempDir.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Runs `vantrel-run ARGS` in a shell with the given redirections; returns its exit status.
int RunTool(const std::string& args, const std::string& redirections) {
  const std::string line = std::string(VANTREL_RUN) + " " + args + " " + redirections;
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(VantrelRunStreams, AStateOrStatsObjectThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  const std::string scenario = (dir.path / "s.scenario").string();
  for (const char* command : {"state", "stats"}) {
    WriteFile(dir.path / "s.scenario", std::string("step 3\n") + command + "\n");
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>/dev/full"), 1) << command << " to a full stream";
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>&-"), 1) << command << " to a closed stream";
    EXPECT_EQ(RunTool(scenario, ">/dev/null 2>/dev/null"), 0) << command;
  }
}

TEST(VantrelRunStreams, OptionMessagesBeginWithTheProgramsName) {
  TempDir dir;
  const std::string err = (dir.path / "err").string();
  for (const char* option : {"--bogus", "-x", "--help=1"}) {
    EXPECT_EQ(RunTool(option, ">/dev/null 2>" + err), 2) << option;
    const std::string text = ReadFile(err);
    EXPECT_EQ(text.rfind("vantrel-run: ", 0), 0u) << option << ": " << text;
  }
}

constexpr const char* kBusy = "seed 7\nlive on\nstep 20000\n";

TEST(VantrelRunLimits, AFileSizeLimitGivesCompleteLinesAMessageAndExitOne) {
  TempDir dir;
  WriteFile(dir.path / "s.scenario", kBusy);
  // With a goto to the latest step the run keeps its text (in the store, then copied out);
  // without, it streams the protocol out as it goes.
  WriteFile(dir.path / "kept.scenario", std::string(kBusy) + "goto 20001\n");
  const std::string whole = (dir.path / "whole").string(), out = (dir.path / "out").string(),
                    err = (dir.path / "err").string();
  ASSERT_EQ(RunTool((dir.path / "s.scenario").string(), ">" + whole), 0);
  const std::string all = ReadFile(whole);
  ASSERT_GT(all.size(), 4u << 20);
  const struct {
    const char* store;  // the store's folder, or "memory"
    const char* scenario;
    const char* options;
    std::string lineEnd;
  } cases[] = {
      {"DIR", "kept", "", "\r\n"},         // the store meets the limit
      {"memory", "kept", "", "\r\n"},      // the copy out meets it
      {"memory", "s", "", "\r\n"},         // the stream meets it
      {"memory", "s", "--english", "\n"},  // the stream of the English
      {"memory", "kept", "--english", "\n"},
  };
  for (const auto& c : cases) {
    const std::string store = std::string(c.store) == "DIR" ? dir.path.string() : c.store;
    const std::string scenario = (dir.path / (std::string(c.scenario) + ".scenario")).string();
    const std::string line = "ulimit -f 2048; VANTREL_STORE_DIR=" + store + " " + VANTREL_RUN +
                             " " + c.options + " " + scenario + " >" + out + " 2>" + err;
    const int raw = std::system(("sh -c '" + line + "'").c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.store << c.options << ": ended by a signal";
    EXPECT_EQ(WEXITSTATUS(raw), 1) << c.store << c.scenario << c.options;
    const std::string got = ReadFile(out);
    EXPECT_GT(got.size(), 512u << 10) << c.store << c.options;  // sh counts 512-byte blocks
    EXPECT_LE(got.size(), 2u << 20) << c.store << c.options;
    ASSERT_GE(got.size(), c.lineEnd.size());
    EXPECT_EQ(got.substr(got.size() - c.lineEnd.size()), c.lineEnd) << c.store << c.options;
    if (std::string(c.options).empty()) {
      EXPECT_EQ(all.compare(0, got.size(), got), 0) << c.store << ": a prefix of the whole";
    }
    EXPECT_NE(ReadFile(err).find("file-size limit (ulimit -f)"), std::string::npos)
        << c.store << c.options << ": " << ReadFile(err);
  }
}

TEST(VantrelRunLimits, AStoreThatMustKeepTheWholeDiskFreeHoldsNothingRatherThanMovingToMemory) {
  TempDir dir;
  // A goto keeps the text for a move in time, so the protocol is held in the store: in the
  // store's folder, since an output appended to cannot hold it.
  WriteFile(dir.path / "s.scenario", "step 3\ngoto 4\n");
  const std::string out = (dir.path / "out").string(), err = (dir.path / "err").string();
  const std::string line = "VANTREL_STORE_DIR=" + dir.path.string() + " VANTREL_STORE_KEEP=100% " +
                           VANTREL_RUN + " " + (dir.path / "s.scenario").string() + " >>" + out +
                           " 2>" + err;
  const int raw = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_NE(ReadFile(err).find("would have less than"), std::string::npos) << ReadFile(err);
  EXPECT_EQ(ReadFile(err).find("kept in memory"), std::string::npos) << ReadFile(err);
}

TEST(VantrelRunLimits, ANonBlockingPipeIsWaitedFor) {
  TempDir dir;
  WriteFile(dir.path / "s.scenario", kBusy);
  const std::string whole = (dir.path / "whole").string();
  ASSERT_EQ(RunTool((dir.path / "s.scenario").string(), ">" + whole), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string scenario = (dir.path / "s.scenario").string();
    ::execl(VANTREL_RUN, VANTREL_RUN, scenario.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  ::usleep(200000);  // the pipe fills and stays full a while
  std::string got;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(got == ReadFile(whole)) << got.size() << " bytes";
}

// A run streams its protocol out only when nothing it does takes written text back: with a
// reset, a clear or a recorded full store the output is what a run that keeps its text gives.
TEST(VantrelRunLimits, WhatTakesTextBackKeepsTheOutputAsTheKeptRunGivesIt) {
  TempDir dir;
  const struct {
    const char* ending;
    const char* latest;  // a goto there changes nothing shown, and keeps the text for sure
  } cases[] = {{"reset\nstep 10\n", "goto 11\n"},
               {"clear\nstep 10\n", "goto 3011\n"},
               {"full 2000\nstep 10\n", "goto 3011\n"}};
  for (const auto& [ending, latest] : cases) {
    const std::string base = std::string("seed 1\nlive on\nstep 3000\n") + ending;
    WriteFile(dir.path / "s.scenario", base);
    WriteFile(dir.path / "kept.scenario", base + latest);
    ASSERT_EQ(RunTool((dir.path / "s.scenario").string(), ">" + (dir.path / "out").string()), 0)
        << ending;
    ASSERT_EQ(RunTool((dir.path / "kept.scenario").string(), ">" + (dir.path / "kept").string()), 0)
        << ending;
    EXPECT_TRUE(ReadFile(dir.path / "out") == ReadFile(dir.path / "kept")) << ending;
  }
}

// A run that keeps its text keeps it in its output where that is a fresh file, and writes it
// nowhere else: the output is the same as when it is copied out at the end, later writes to
// the output follow it, and no store folder is needed. An output that already holds bytes, or
// that is appended to, gets the protocol copied out after them.
TEST(VantrelRunLimits, AKeptProtocolIsMadeInItsFreshOutputFile) {
  TempDir dir;
  const std::string scenario = (dir.path / "s.scenario").string();
  WriteFile(scenario, "seed 3\nlive on\nstep 30000\ngoto 20000\nstep 7\n");
  const std::string out = (dir.path / "out").string(), err = (dir.path / "err").string();
  ASSERT_EQ(RunTool(scenario, ">" + out), 0);
  const std::string copied = ReadFile(out);  // the store in the folder, copied out at the end
  ASSERT_GT(copied.size(), 1u << 20);
  // A folder that cannot be made, under a file.
  WriteFile(dir.path / "file", "");
  const std::string noFolder = "VANTREL_STORE_DIR=" + (dir.path / "file" / "store").string() + " ";
  const std::string run = noFolder + VANTREL_RUN + " " + scenario;
  const struct {
    std::string before;  // what the output holds first
    std::string line;
    std::string expected;
    bool inMemory;  // the protocol was kept in memory, the folder being unusable
  } cases[] = {
      {"", run + " >" + out, copied, false},
      {"", "{ " + run + "; echo tail; } >" + out, copied + "tail\n", false},
      {"", "{ echo head; " + run + "; } >" + out, "head\n" + copied, true},
      {"old\n", run + " >>" + out, "old\n" + copied, true},
  };
  for (const auto& c : cases) {
    WriteFile(out, c.before);
    const int raw = std::system(("(" + c.line + ") 2>" + err).c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.line;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << c.line;
    EXPECT_TRUE(ReadFile(out) == c.expected) << c.line;
    EXPECT_EQ(ReadFile(err).find("kept in memory") != std::string::npos, c.inMemory)
        << c.line << ": " << ReadFile(err);
  }
  // An output opened for reading only is not written, in place or not.
  WriteFile(out, "");
  EXPECT_EQ(RunTool(scenario, "1<" + out + " 2>" + err), 1);
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_NE(ReadFile(err).find("cannot write the protocol to standard output"), std::string::npos)
      << ReadFile(err);
}

// A signal that ends such a run leaves its output empty, as when the protocol was to be copied
// out only at the end, and not holding the space reserved past the protocol.
TEST(VantrelRunLimits, ASignalEndingARunThatMakesItsProtocolInItsOutputLeavesItEmpty) {
  TempDir dir;
  const std::string scenario = (dir.path / "s.scenario").string();
  WriteFile(scenario, "seed 1\nlive on\nstep 100000000\ngoto 1\n");
  const std::string out = (dir.path / "out").string();
  // To the process, and to one of its other threads (the handler passes it on to the thread
  // that writes the protocol).
  for (const auto& [signal, toAThread] : {std::pair{SIGINT, false}, std::pair{SIGTERM, true}}) {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      ::close(fd);
      ::execl(VANTREL_RUN, VANTREL_RUN, scenario.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until the output holds something, the run has not begun to fill it.
    std::uintmax_t size = 0;
    for (int i = 0; i < 600 && size == 0; ++i) {
      ::usleep(10000);
      std::error_code ec;
      const std::uintmax_t now = std::filesystem::file_size(out, ec);
      size = ec ? 0 : now;
    }
    EXPECT_GT(size, 0u) << "the run fills its output";
    pid_t thread = child;
    if (toAThread)
      for (const auto& e :
           std::filesystem::directory_iterator("/proc/" + std::to_string(child) + "/task"))
        thread = std::max<pid_t>(thread, std::stoi(e.path().filename().string()));
    EXPECT_TRUE(!toAThread || thread != child) << "the run has threads besides its first";
    ::syscall(SYS_tgkill, child, thread, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal;
    EXPECT_EQ(ReadFile(out), "") << signal;
  }
}

TEST(VantrelRunLimits, AReaderOfAPipeSeesTheProtocolWhileTheRunGoesOn) {
  TempDir dir;
  // A run of billions of logged steps: its protocol would never end; the first megabyte must
  // come out long before.
  WriteFile(dir.path / "s.scenario", "seed 1\nlive on\nstep 4000000000\n");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string scenario = (dir.path / "s.scenario").string();
    ::execl(VANTREL_RUN, VANTREL_RUN, scenario.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string got;
  char buf[1 << 16];
  while (got.size() < (1u << 20)) {
    struct pollfd p {};
    p.fd = fds[0];
    p.events = POLLIN;
    if (::poll(&p, 1, 60000) <= 0) break;  // a minute with nothing: it is not streamed
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  ASSERT_GE(got.size(), 1u << 20);
  // The same first bytes as a run that ends.
  WriteFile(dir.path / "short.scenario", "seed 1\nlive on\nstep 20000\n");
  ASSERT_EQ(RunTool((dir.path / "short.scenario").string(), ">" + (dir.path / "out").string()), 0);
  const std::string whole = ReadFile(dir.path / "out");
  ASSERT_GT(whole.size(), got.size());
  EXPECT_TRUE(whole.compare(0, got.size(), got) == 0);
}

}  // namespace
}  // namespace vantrel
