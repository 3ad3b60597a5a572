// vantrel-run [OPTION]... [SCENARIO]: runs a scenario headless and writes the protocol to standard
// output: its own bytes, or with --english its English rendering as UTF-8 lines ending in LF.
// vantrel-run --compare A B runs two scenarios side by side and reports where their protocols
// differ; vantrel-run --graphs=FORMAT writes the three automata as SVG, DOT or SCXML.
// vantrel-run --verify [VERIFY OPTION]... [SCENARIO]: searches every state the automata can
// reach from where the scenario leaves the model, and writes the result as JSON.
#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "Version.h"
#include "automata/GraphExport.h"
#include "model/SaveFile.h"
#include "platform/FileStore.h"
#include "platform/Files.h"
#include "platform/Prefault.h"
#include "protocol/Store.h"
#include "protocol/Translate.h"
#include "session/Compare.h"
#include "session/CompareReport.h"
#include "session/ProtocolStream.h"
#include "session/Scenario.h"
#include "session/ScenarioInput.h"
#include "session/ScenarioRunner.h"
#include "session/Verify.h"
#include "session/VerifyRun.h"

namespace {

// The options, in the order --help lists them. A new option is one more row here and one more
// case in main's switch.
struct Option {
  const char* name;
  int hasArgument;  // no_argument, required_argument or optional_argument
  int key;          // the short letter, or a value above 255 for a long option alone
  const char* argument;
  const char* help;
};

// Long options alone have no short form.
constexpr int kEnglishOption = 256;
constexpr int kCompareOption = 257;
constexpr int kJsonOption = 258;
constexpr int kGraphsOption = 259;
constexpr int kVerifyOption = 260;  // the words after it are its own

constexpr std::array kOptions = {
    Option{"help", no_argument, 'h', nullptr, "show this help and exit"},
    Option{"version", no_argument, 'V', nullptr, "show the version and exit"},
    Option{"english", no_argument, kEnglishOption, nullptr,
           "write the protocol in English (UTF-8, LF line ends)"},
    Option{"compare", no_argument, kCompareOption, nullptr,
           "run scenarios A and B side by side and report where their protocols first differ, "
           "the steps that differ, the state of each there and the stats figures at the end; "
           "with --english the lines quoted are in English"},
    Option{"json", no_argument, kJsonOption, nullptr,
           "with --compare: the report as one JSON object"},
    Option{"verify", no_argument, kVerifyOption, nullptr,
           "search the states the automata can reach (see below)"},
    Option{"graphs", required_argument, kGraphsOption, "FORMAT",
           "write the automata A0, A1 and A2 as FORMAT (svg, the graphs as the States window "
           "draws them; dot, for Graphviz; or scxml) to FILE, or to standard output when FILE "
           "is - or missing"},
};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: vantrel-run [OPTION]... [SCENARIO]\n"
               "  or:  vantrel-run --compare [--english] [--json] A B\n"
               "  or:  vantrel-run --graphs=FORMAT [FILE]\n"
               "Run a lift scenario without a window and write the protocol (code page 1251,\n"
               "CR LF after every line) to standard output. With no SCENARIO, or when SCENARIO\n"
               "is -, read standard input.\n\n");
  for (const Option& o : kOptions) {
    std::string left = o.key < 256 ? std::string("-") + static_cast<char>(o.key) + ", " : "    ";
    left += std::string("--") + o.name;
    if (o.argument) left += std::string("=") + o.argument;
    // The help is wrapped to 80 columns beside the option.
    std::string_view help = o.help;
    const std::size_t width = 80 - 26;
    bool firstLine = true;
    while (!help.empty()) {
      std::size_t cut = help.size();
      if (cut > width) {
        cut = help.rfind(' ', width);
        if (cut == std::string_view::npos) cut = width;
      }
      std::fprintf(to, "  %-22s %.*s\n", firstLine ? left.c_str() : "", static_cast<int>(cut),
                   help.data());
      help.remove_prefix(std::min(help.size(), cut + 1));
      firstLine = false;
    }
  }
  std::fprintf(to,
               "\nExit status: 0 when the scenario ran, 1 when a save or the output failed or\n"
               "memory ran out, 2 when the scenario cannot be read or has a bad line.\n"
               "With --compare: 0 when the protocols are equal, 1 when they differ, 2 when a\n"
               "scenario cannot be read or has a bad line, or the report cannot be written.\n"
               "With --graphs: 0 when written, 1 when the file or the output failed, 2 for an\n"
               "unknown FORMAT.\n");
  std::fprintf(to,
               "\nUsage: vantrel-run --verify [VERIFY OPTION]... [SCENARIO]\n"
               "Search breadth-first, on every core, every state the three automata can reach\n"
               "from the model as SCENARIO (- for standard input) leaves it, a fresh model\n"
               "without one, and write one JSON object to standard output: the verdicts, the\n"
               "coverage of the automata's states and arcs, and a shortest trace (a scenario\n"
               "file) for every failure or answer. Ctrl+C ends the search with what it has.\n\n"
               "%s"
               "\nExit status with --verify: 0 when every invariant and --serve held over what\n"
               "was searched, 1 when one failed, 2 for bad options or a bad scenario. A --reach\n"
               "question never fails the run.\n",
               vantrel::session::VerifyHelp().c_str());
}

// Ctrl+C during a search: it ends with what it has.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);
extern "C" void Interrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

// A standard stream that was closed at start gets /dev/null opened the wrong way round in its
// place, so no file opened later takes its number and its use still fails.
void GuardClosedStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// The signals that end a run whose output holds the protocol as it is made: the output is
// emptied first, since it still holds space reserved past the protocol's end.
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The thread that writes the protocol: a signal another thread takes is passed on to it, so
// that no line is being written into the file while it is emptied.
pthread_t writingThread;

extern "C" void EmptyOutputAndEnd(int signal) {
  if (!::pthread_equal(::pthread_self(), writingThread)) {
    ::pthread_kill(writingThread, signal);
    return;
  }
  (void)!::ftruncate(STDOUT_FILENO, 0);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void EmptyOutputOnSignals() {
  writingThread = ::pthread_self();
  for (int signal : kEndingSignals) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;  // a signal ignored stays so
    action = {};
    action.sa_handler = EmptyOutputAndEnd;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

// Runs the scenario with its protocol streamed to standard output; returns the exit status.
int Stream(vantrel::session::ScenarioRunner& runner, std::string_view text, bool english) {
  using namespace vantrel;
  session::ProtocolStream stream(STDOUT_FILENO, english);
  runner.StreamTo(&stream);
  runner.session().Start();
  int status = runner.RunText(text, std::cerr);
  stream.Take(runner.session(), true);
  const std::optional<std::string> failure = stream.Finish();
  std::cerr.flush();
  if (failure) {
    std::fprintf(stderr, "vantrel-run: cannot write the protocol to standard output: %s\n",
                 failure->c_str());
    return 1;
  }
  if (stream.cut()) {
    std::fprintf(stderr,
                 "vantrel-run: standard output may not pass this process's file-size limit "
                 "(ulimit -f): it holds the protocol's lines up to the last complete one that "
                 "fits\n");
    return 1;
  }
  return status;
}

// A usage error: its message, the pointer to --help, exit status 2.
int Misuse(const std::string& what) {
  std::fprintf(stderr, "vantrel-run: %s\n", what.c_str());
  std::fprintf(stderr, "Try 'vantrel-run --help' for more information.\n");
  return 2;
}

// Reads a scenario's bytes from a file, or standard input for "-"; a failure is reported and its
// errno returned.
std::optional<int> ReadScenario(const std::string& path, vantrel::session::InputText& input) {
  std::optional<int> readError;
  if (path == "-") {
    readError = input.ReadAll(STDIN_FILENO);
  } else {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      readError = errno;
    } else {
      readError = input.ReadAll(fd);
      ::close(fd);
    }
  }
  if (readError)
    std::fprintf(stderr, "vantrel-run: cannot read \"%s\": %s\n", path.c_str(),
                 std::strerror(*readError));
  return readError;
}

// The protocol's store as the environment sets it, with what is wrong with it said.
vantrel::StoreSettings StoreFromEnvironment() {
  std::string problem;
  const vantrel::StoreSettings settings = vantrel::StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::cerr << "vantrel-run: " << problem << '\n';
  return settings;
}

// --compare A B: both scenarios checked, run side by side and compared. 0 when the protocols
// are equal, 1 when they differ, 2 for bad input or a report that cannot be written.
int Compare(const std::string& pathA, const std::string& pathB, bool english, bool json) {
  using namespace vantrel;
  if (pathA == "-" && pathB == "-") return Misuse("--compare reads standard input once at most");
  session::InputText inputs[2];
  const std::string paths[2] = {pathA, pathB};
  for (int i = 0; i < 2; ++i) {
    if (ReadScenario(paths[i], inputs[i])) return 2;
    if (auto error = session::Check(inputs[i].text())) {
      std::cerr << "vantrel-run: " << paths[i] << ": " << *error << '\n';
      return 2;
    }
  }
  const StoreSettings settings = StoreFromEnvironment();
  std::string problem;
  // Where neither scenario needs its text again, each is dropped as it is compared, as a run
  // alone streams its protocol out.
  session::RunComparison comparison(std::string(inputs[0].text()), std::string(inputs[1].text()),
                                    {}, session::RunComparison::Texts::kDroppedWherePossible);
  if (!comparison.UseProtocolStore(settings, &problem) && !problem.empty())
    std::cerr << "vantrel-run: " << problem << "; the protocols are kept in memory\n";
  while (!comparison.Advance(8192)) {
  }
  const session::Comparison result = comparison.Finish();
  const std::string report = json ? session::CompareReportJson(result, english)
                                  : session::CompareReportText(result, english);
  if (auto failure = WriteAll(STDOUT_FILENO, report)) {
    std::fprintf(stderr, "vantrel-run: cannot write the report to standard output: %s\n",
                 failure->c_str());
    return 2;
  }
  return result.protocol.equal ? 0 : 1;
}

// --graphs=FORMAT [FILE]: the automata, to FILE through the atomic save or to standard output.
int WriteGraphs(const std::string& format, const std::string& path) {
  using namespace vantrel;
  const std::optional<GraphFormat> f = GraphFormatNamed(format);
  if (!f) return Misuse("unknown graph format \"" + format + "\": svg, dot or scxml");
  const std::string text = Graphs(*f);
  std::optional<std::string> failure =
      path == "-" ? WriteAll(STDOUT_FILENO, text) : SaveFileAtomically(path, text);
  if (failure) {
    if (path == "-")
      std::fprintf(stderr, "vantrel-run: cannot write the graphs to standard output: %s\n",
                   failure->c_str());
    else
      std::fprintf(stderr, "vantrel-run: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}

int Run(int argc, char** argv) {
  using namespace vantrel;
  std::array<struct option, kOptions.size() + 1> longOptions{};
  std::string shortOptions = "+";  // options end at the first operand
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    longOptions[i] = {kOptions[i].name, kOptions[i].hasArgument, nullptr, kOptions[i].key};
    if (kOptions[i].key < 256) {
      shortOptions += static_cast<char>(kOptions[i].key);
      if (kOptions[i].hasArgument == required_argument) shortOptions += ':';
      if (kOptions[i].hasArgument == optional_argument) shortOptions += "::";
    }
  }
  bool english = false, compare = false, json = false, verify = false;
  std::optional<std::string> graphs;
  // getopt names the program by argv[0] in its messages; every message begins alike.
  argv[0] = const_cast<char*>("vantrel-run");
  for (int c; !verify && (c = ::getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(),
                                            nullptr)) != -1;) {
    switch (c) {
      case kEnglishOption:
        english = true;
        break;
      case kCompareOption:
        compare = true;
        break;
      case kJsonOption:
        json = true;
        break;
      case kGraphsOption:
        graphs = optarg;
        break;
      case kVerifyOption:
        verify = true;
        break;
      case 'h':
        Usage(stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
      case 'V':
        std::printf("vantrel-run %s\n", VANTREL_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
      default:  // getopt_long has named the bad option
        std::fprintf(stderr, "Try 'vantrel-run --help' for more information.\n");
        return 2;
    }
  }
  session::VerifyOptions verifyOptions;
  if (verify) {
    if (compare || graphs || json) return Misuse("--verify goes alone");
    // The words after --verify are its options, then the scenario.
    const std::vector<std::string> words(argv + optind, argv + argc);
    std::size_t used = 0;
    auto error = session::ReadVerifyOptions(words, verifyOptions, &used);
    if (!error && english) error = "--english does not go with --verify";
    if (error) return Misuse("--verify: " + *error);
    optind += static_cast<int>(used);
  }
  if (compare && graphs) return Misuse("--compare and --graphs go alone");
  if (json && !compare) return Misuse("--json goes with --compare");
  if (compare) {
    if (argc - optind != 2)
      return Misuse("--compare needs two scenarios, not " + std::to_string(argc - optind));
    return Compare(argv[optind], argv[optind + 1], english, json);
  }
  if (graphs) {
    if (argc - optind > 1) return Misuse("--graphs writes one file at most");
    return WriteGraphs(*graphs, optind < argc ? argv[optind] : "-");
  }
  if (argc - optind > 1) {
    std::fprintf(stderr, "vantrel-run: one scenario at most, not %d\n", argc - optind);
    std::fprintf(stderr, "Try 'vantrel-run --help' for more information.\n");
    return 2;
  }

  const std::string path = optind < argc ? argv[optind] : "-";
  session::InputText input;
  // A search without a scenario starts from a fresh model.
  if (!(verify && optind == argc))
    if (std::optional<int> readError = ReadScenario(path, input))
      return *readError == ENOMEM ? 1 : 2;
  if (verify) {
    struct sigaction action {};
    action.sa_handler = Interrupt;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    return session::RunVerify(verifyOptions, input.text(), std::cout, std::cerr,
                              ::isatty(STDERR_FILENO) == 1, &interrupted);
  }

  // Checked whole first, without keeping the commands; then each line is read again as it runs.
  std::bitset<session::kKindCount> kinds;
  if (auto error = session::Check(input.text(), &kinds)) {
    std::cerr << "vantrel-run: " << *error << '\n';
    return 2;
  }
  // A scenario that never needs its text again and never takes back what it wrote (no clear,
  // reset or recorded full store, no move in time or save, and no `run until`, whose steps are
  // not known ahead) writes its protocol out as it goes: each byte once, with nothing kept but
  // the slice being made. Nothing moves back in it, so its history keeps no checkpoint but the
  // first (they took some 15 KB every 4,096 steps), nor an index of where the automata went
  // (some 2 bytes a step).
  auto usesNone = [&](std::initializer_list<session::Kind> these) {
    for (session::Kind k : these)
      if (kinds.test(static_cast<std::size_t>(k))) return false;
    return true;
  };
  using session::Kind;
  const bool streams = usesNone({Kind::kClear, Kind::kReset, Kind::kFull, Kind::kGoto, Kind::kSave,
                                 Kind::kRunUntil, Kind::kBackUntil});
  session::CheckpointSpacing spacing;
  if (streams) spacing.interval = std::numeric_limits<std::uint32_t>::max();
  session::ScenarioRunner runner(spacing, false);
  if (streams) {
    runner.session().KeepNoHitIndex();
    return Stream(runner, input.text(), english);
  }
  // The protocol goes to a file in the cache folder, so its length is limited by the disk;
  // where that folder cannot be used it stays in memory, as the message says.
  std::string problem;
  StoreSettings settings = StoreSettingsFromEnvironment(&problem);
  if (!problem.empty()) std::cerr << "vantrel-run: " << problem << '\n';
  problem.clear();
  // A scenario that keeps its text but never clears, resets or saves it keeps its protocol in
  // the output itself where that is a fresh file, so each byte is written once and the disk
  // holds the protocol once. Its English would be other bytes.
  bool inPlace = !english && !settings.inMemory &&
                 usesNone({Kind::kClear, Kind::kReset, Kind::kFull, Kind::kSave});
  if (inPlace) {
    // Until the run ends the file holds space reserved ahead; a signal that ends the run first
    // leaves it empty, as when the protocol was copied out only at the end.
    settings.file = platform::ReopenEmptyOutput(STDOUT_FILENO);
    inPlace = settings.file >= 0;
    if (inPlace) EmptyOutputOnSignals();
  }
  if (!runner.session().UseProtocolStore(settings, &problem) && !problem.empty())
    std::cerr << "vantrel-run: " << problem << "; the protocol is kept in memory\n";
  runner.session().Start();
  int status = runner.RunText(input.text(), std::cerr);
  const Protocol& protocol = runner.simulator().protocol();
  if (inPlace && platform::SameFile(protocol.StoreFile(), STDOUT_FILENO)) {
    // The output is the protocol's own file: it ends where the protocol does.
    std::cerr.flush();
    platform::StopPrefault(protocol.Bytes().data());
    const auto end = static_cast<off_t>(protocol.Size());
    if (::ftruncate(STDOUT_FILENO, end) != 0 || ::lseek(STDOUT_FILENO, end, SEEK_SET) < 0) {
      std::fprintf(stderr, "vantrel-run: cannot write the protocol to standard output: %s\n",
                   std::strerror(errno));
      return 1;
    }
    return status;
  }
  // Every line the protocol holds is whole, even when memory ran out. Its bytes leave in the
  // kernel where they can, copied from its file to standard output; its English is translated
  // and written a slice at a time.
  std::cerr.flush();
  std::fflush(stdout);
  // An output file under a file-size limit (ulimit -f) gets the complete lines that fit.
  std::optional<std::uint64_t> room = platform::RoomBeforeFileSizeLimit(STDOUT_FILENO);
  bool cut = false;
  auto fitting = [&](std::string_view bytes, std::string_view lineEnd) {
    if (!room || bytes.size() <= *room) return bytes;
    const std::size_t end = bytes.substr(0, static_cast<std::size_t>(*room)).rfind(lineEnd);
    cut = true;
    return bytes.substr(0, end == std::string_view::npos ? 0 : end + lineEnd.size());
  };
  std::optional<std::string> failure;
  if (english) {
    WriteEnglishUtf8(protocol.Bytes(), "\n", [&](std::string_view slice) {
      const std::string_view part = fitting(slice, "\n");
      failure = WriteAll(STDOUT_FILENO, part);
      if (room) *room -= part.size();
      return !failure && !cut;
    });
  } else {
    failure = protocol.WriteTo(STDOUT_FILENO, fitting(protocol.Bytes(), "\r\n").size());
  }
  if (failure) {
    std::fprintf(stderr, "vantrel-run: cannot write the protocol to standard output: %s\n",
                 failure->c_str());
    return 1;
  }
  if (cut) {
    std::fprintf(stderr,
                 "vantrel-run: standard output may not pass this process's file-size limit "
                 "(ulimit -f): it holds the protocol's lines up to the last complete one that "
                 "fits\n");
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  GuardClosedStreams();
  // Past a file-size limit a write fails with EFBIG and is reported, rather than a signal
  // ending the run with nothing said.
  vantrel::platform::IgnoreFileSizeSignal();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vantrel-run: out of memory\n", stderr);
    return 1;
  }
}
