// Whole runs in the surroundings a nightly job may meet on a POSIX host:
// output to a pipe nobody reads, a file-size limit, a umask that makes every
// new file read-only, a directory too deep to name, a device or a FIFO where
// a file was expected, a user file as long as the record count allows, and
// too little memory.  None of them may end the run by a signal, hang it, or
// leave a file other than the rules say.  The tests set only the limits and
// the surroundings: what the program must do about them (signals above all)
// is left to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"
#include "traced_opens.h"

namespace {

void exampleBoard(const fs::path& dir) {
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", exampleUsers());
}
void exampleBoard(const RunDirectory& dir) { exampleBoard(dir.path()); }

// The run may take at most a minute of processor time: a run that would go
// on for ever is killed, and the test sees no exit status.
void limitTime() {
  const rlimit limit{60, 60};
  ::setrlimit(RLIMIT_CPU, &limit);
}

bool defaultDisposition(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

// A child inherits ignored signals; a test that ran with them ignored
// already would prove nothing about the program.
#define REQUIRE_DEFAULT_DISPOSITION(signal)                                         \
  if (!defaultDisposition(signal))                                                  \
  GTEST_SKIP() << #signal                                                           \
      " is not at its default disposition here, so a run would inherit it ignored " \
      "and the test could not tell what the program does"

// --- Output to a pipe whose reader has gone ---------------------------------

void outputToAClosedPipe() {
  int ends[2];
  if (::pipe(ends) != 0) ::_exit(126);
  ::close(ends[0]);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
}

TEST(ClosedOutput, LosesTheConsoleBytesAndTheRunGoesOnToItsEnd) {
  REQUIRE_DEFAULT_DISPOSITION(SIGPIPE);
  RunDirectory dir;
  exampleBoard(dir);
  const RunResult complete = runZelvik(dir.path(), {{}, outputToAClosedPipe});
  EXPECT_EQ(complete.status, 0);
  EXPECT_EQ(complete.output, "");
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());

  // A failure still ends with its own status, the report lost like the banner.
  fs::remove(dir / "ZELVIK.CFG");
  const RunResult failed = runZelvik(dir.path(), {{}, outputToAClosedPipe});
  EXPECT_EQ(failed.status, 53);
  EXPECT_EQ(failed.output, "");
}

// An answer to --help or --version is all the program does: one that cannot
// be written is a failure, and says so where it can.
void outputToAFullDevice() {
  const int full = ::open("/dev/full", O_WRONLY);
  if (full < 0) ::_exit(126);
  ::dup2(full, STDOUT_FILENO);
  ::close(full);
}

TEST(LostAnswer, EndsWithStatusOneAndTheReasonOnStandardError) {
  REQUIRE_DEFAULT_DISPOSITION(SIGPIPE);
  struct Output {
    const char* what;
    void (*setUp)();
    int error;
  };
  for (const Output& output : {Output{"a full device", outputToAFullDevice, ENOSPC},
                               Output{"a closed pipe", outputToAClosedPipe, EPIPE}}) {
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
      RunDirectory dir;
      const RunResult run = runZelvik(dir.path(), {{option}, output.setUp});
      EXPECT_EQ(run.status, 1) << option << " to " << output.what;
      EXPECT_EQ(run.errors, "zelvik: standard output: " + std::string(std::strerror(output.error)) + "\n")
          << option << " to " << output.what;
      EXPECT_TRUE(fs::is_empty(dir.path())) << option << " to " << output.what;
    }
  }
}

// --- A footer text the bulletin cannot hold -----------------------------------

// Refused before the run opens a file of the board: traced, it opens
// nothing in the board's directory, under a name of its own or the
// directory's, neither ZELVIK.CFG nor anything else.
TEST(RefusedFooter, OpensNoFileOfTheBoard) {
  REQUIRE_STRACE();
  RunDirectory dir;
  exampleBoard(dir);
  const std::string board = dir.path().string();
  const auto ofTheBoard = [&board](const TracedOpen& open) {
    return !open.name.starts_with("/") || open.name == board || open.name.starts_with(board + "/");
  };
  const TracedRun good = traceOpens(dir.path(), {ZELVIK_PROGRAM}, "");
  ASSERT_EQ(good.status, 0);
  int seen = 0;
  for (const TracedOpen& open : good.opened) seen += fs::path(open.name).filename() == "ZELVIK.CFG";
  ASSERT_GE(seen, 1) << "the trace does not show the opens of a good run";
  const TracedRun refused =
      traceOpens(dir.path(), {ZELVIK_PROGRAM}, "", {"ZELVIK_BOARD_NAME=Night Owl BBS!"});
  EXPECT_EQ(refused.status, 2);
  for (const TracedOpen& open : refused.opened) EXPECT_FALSE(ofTheBoard(open)) << "opened " << open.name;
}

// --- A file-size limit --------------------------------------------------------

rlim_t fileSizeLimit = 0;

void limitFileSize() {
  const rlimit limit{fileSizeLimit, fileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The new bulletin never fits, so the old one stays whole and no part of the
// new one is left anywhere; a board without a bulletin still has none.
TEST(FileSizeLimit, IsADiskFullThatLeavesTheOldBulletinWhole) {
  REQUIRE_DEFAULT_DISPOSITION(SIGXFSZ);
  const std::string bulletin = exampleBulletin();
  ASSERT_EQ(bulletin.size(), 926u);
  RunDirectory dir;
  exampleBoard(dir);
  for (const bool oldOne : {true, false}) {
    for (const rlim_t room : {0u, 511u, 512u, 513u, 925u}) {
      const std::string what = (oldOne ? "an old bulletin, room for " : "no bulletin, room for ") +
                               std::to_string(room) + " bytes";
      if (oldOne) {
        writeFile(dir / "EDIT.BBS", oldBulletin());
      } else {
        fs::remove(dir / "EDIT.BBS");
      }
      const std::set<std::string> before = fault::entriesOf(dir.path());
      fileSizeLimit = room;
      const RunResult run = runZelvik(dir.path(), {{}, limitFileSize});
      EXPECT_EQ(run.output, failureOutput("Disk full", "01F3")) << what;
      EXPECT_EQ(run.status, 61) << what;
      if (oldOne) {
        EXPECT_TRUE(fault::holds(readFile(dir / "EDIT.BBS"), oldBulletin())) << what;
      } else {
        EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << what;
      }
      EXPECT_EQ(fault::entriesOf(dir.path()), before) << what;
    }
  }
  // A limit with room for the whole bulletin changes nothing.
  fileSizeLimit = 926;
  const RunResult run = runZelvik(dir.path(), {{}, limitFileSize});
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), bulletin);
}

// --- A umask that takes every write permission away ---------------------------

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ReadOnlyUmask, FilesTheRunCreatesAreItsOwnToWriteTheFirstTime) {
  RunDirectory dir;
  exampleBoard(dir);
  const RunResult first = runZelvik(dir.path(), {{}, fault::readOnlyUmask});
  EXPECT_EQ(first.output, bannerText());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
  EXPECT_EQ(modeOf(dir / "EDIT.BBS"), 0444u) << "the mode the umask gives";

  // Now the bulletin is a file marked read-only that was there before.
  const RunResult second = runZelvik(dir.path(), {{}, fault::readOnlyUmask});
  EXPECT_EQ(second.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(second.status, 75);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
}

TEST(ReadOnlyUmask, AMissingUserFileIsCreatedEmptyAndTheRunEndsInOverflow) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  for (int run = 0; run < 2; ++run) {
    const RunResult result = runZelvik(dir.path(), {{}, fault::readOnlyUmask});
    EXPECT_EQ(result.output, failureOutput("Overflow", "0152")) << run;
    EXPECT_EQ(result.status, 6) << run;
    EXPECT_EQ(readFile(dir / "USERS.DAT"), "") << run;
    EXPECT_EQ(modeOf(dir / "USERS.DAT"), 0444u) << run;
    EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << run;
  }
}

// --- A current directory whose name is too long to be had ---------------------

// 24 levels of 200 bytes: a path of more than 4,800 bytes, past what getcwd
// can return.
const std::string kLevel(200, 'd');
constexpr int kLevels = 24;

void enterTheDeepDirectory() {
  for (int i = 0; i < kLevels; ++i) {
    if (::chdir(kLevel.c_str()) != 0) ::_exit(125);
  }
}

// Makes the levels under `top` and writes `name` into the deepest one.
void deepFile(const fs::path& top, const std::string& name, const std::string& bytes) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (int i = 0; i < kLevels; ++i) {
    ::mkdirat(at, kLevel.c_str(), 0755);
    const int next = ::openat(at, kLevel.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
  }
  const int file = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::close(at);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(file);
}

// Whether `name` exists in the deepest level.
bool deepExists(const fs::path& top, const std::string& name) {
  std::string path = top.string();
  int at = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < kLevels && at >= 0; ++i) {
    const int next = ::openat(at, kLevel.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(at);
    at = next;
  }
  if (at < 0) return false;
  const bool exists = ::faccessat(at, name.c_str(), F_OK, 0) == 0;
  ::close(at);
  return exists;
}

// std::filesystem cannot remove what it cannot name; rm walks down by handles.
struct DeepCleanup {
  fs::path top;
  ~DeepCleanup() {
    ChildOptions rm;
    rm.command = {"rm", "-rf", (top / kLevel).string()};
    EXPECT_EQ(runChild(rm).status, 0);
  }
};

TEST(DeepDirectory, RelativeNamesAreTooLongAndNamesFromTheRootAreNot) {
  RunDirectory dir;
  DeepCleanup cleanup{dir.path()};
  fs::create_directory(dir / "data");
  writeFile(dir / "data" / "USERS.DAT", exampleUsers());
  const struct {
    const char* what;
    std::string prefix;
    std::string base;
    std::string offset;
  } kCases[] = {
      {"the user file by a relative name", "", (dir / "EDIT").string(), "00B2"},
      {"the bulletin by a relative name", (dir / "data").string() + "/", "EDIT", "01A4"},
  };
  for (const auto& c : kCases) {
    deepFile(dir.path(), "ZELVIK.CFG", config(c.prefix, c.base));
    const RunResult run = runZelvik(dir.path(), {{}, enterTheDeepDirectory});
    EXPECT_EQ(run.output, failureOutput("Bad file name", c.offset)) << c.what;
    EXPECT_EQ(run.status, 64) << c.what;
    EXPECT_FALSE(deepExists(dir.path(), "USERS.DAT")) << c.what;
    EXPECT_FALSE(deepExists(dir.path(), "EDIT.BBS")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << c.what;
  }

  // Both names from the root: the run completes.
  deepFile(dir.path(), "ZELVIK.CFG", config((dir / "data").string() + "/", (dir / "EDIT").string()));
  const RunResult run = runZelvik(dir.path(), {{}, enterTheDeepDirectory});
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
}

// --- Devices and FIFOs ----------------------------------------------------------

TEST(FifoBulletin, WithAReaderGetsTheWholeBulletinUncut) {
  RunDirectory dir;
  exampleBoard(dir);
  ASSERT_EQ(::mkfifo((dir / "EDIT.BBS").c_str(), 0644), 0);
  // Opened before the run, so the run finds a reader; the bulletin waits in
  // the pipe (it is far smaller than a pipe holds) until it is read here.
  const int reader = ::open((dir / "EDIT.BBS").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const RunResult run = runZelvik(dir.path(), {{}, limitTime});
  std::string received;
  char buffer[4096];
  for (ssize_t count; (count = ::read(reader, buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(reader);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(received, exampleBulletin());
}

// --- The longest user file --------------------------------------------------------

// 2^31 - 1 bytes: 2,097,151 whole records, the most the count allows; all
// zero, so every one of them has no default editor.
TEST(LongUserFile, OneByteShortOfTwoGibibytesIsCountedWhole) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", "");
  fs::resize_file(dir / "USERS.DAT", (std::uintmax_t{1} << 31) - 1);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  const std::string bulletin = readFile(dir / "EDIT.BBS");
  EXPECT_NE(bulletin.find("@X1B No Default  @X19\xB3@X10\xB3@X1B%2097151 @X19\xB3@X10\xB3@X1B 100.00 @X1A"),
            std::string::npos)
      << bulletin;
}

// --- Too little memory ---------------------------------------------------------------

const std::string kOutOfMemory = "\r\nOut of memory in module ZELVIK10 at address 0E4B:0230\r\n";

// Whatever part of the banner was shown before memory ran out, then the
// report, its detail line and what to do; or, before the banner, nothing at
// all.
bool isOutOfMemory(const RunResult& run) {
  const std::string title = "Zelvik v1.0\r\n";
  if (run.status != 7) return false;
  if (run.output == "") return run.errors == "";
  return (run.output == kOutOfMemory || run.output == title + kOutOfMemory ||
          run.output == bannerText() + kOutOfMemory) &&
         run.errors == "zelvik: the system has no memory left for the run\n" + remedy::kNoMemory;
}

rlim_t addressSpace = 0;

void limitAddressSpace() {
  const rlimit limit{addressSpace, addressSpace};
  ::setrlimit(RLIMIT_AS, &limit);
}

// The address space is raised step by step from where the program can just
// be loaded to where it completes: wherever memory runs out while the run
// starts, the run ends as a run, never by an abort.
TEST(TooLittleMemory, IsOutOfMemoryWhileTheRunStarts) {
#ifdef ZELVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space";
#endif
  RunDirectory dir;
  exampleBoard(dir);
  int outOfMemory = 0;
  int completes = 0;
  for (addressSpace = 1024 * 1024; addressSpace < 64 * 1024 * 1024 && completes < 16; addressSpace += 4096) {
    fs::remove(dir / "EDIT.BBS");
    const RunResult run = runZelvik(dir.path(), {{}, limitAddressSpace});
    const std::string what = std::to_string(addressSpace / 1024) + " KiB: " + run.output;
    if (run.status == 127 && outOfMemory == 0 && completes == 0) continue;  // not even loaded
    if (run.status == 0) {
      ++completes;
      EXPECT_EQ(run.output, bannerText()) << what;
      EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << what;
      continue;
    }
    completes = 0;
    ++outOfMemory;
    EXPECT_TRUE(isOutOfMemory(run)) << what << " (status " << run.status << ")";
  }
  EXPECT_EQ(completes, 16) << "no limit let the run complete";
  EXPECT_GT(outOfMemory, 0) << "no limit was tight enough to meet the out-of-memory paths";
}

// A preloaded malloc that fails from a given call on (tests/failing_malloc.cpp)
// reaches every allocation of the run in turn, the banner's, the
// configuration's, the bulletin's.
unsigned long failAt = 0;

void failFromAllocation() {
  ::setenv("LD_PRELOAD", ZELVIK_FAILING_MALLOC, 1);
  ::setenv("ZELVIK_FAIL_ALLOCATION", std::to_string(failAt).c_str(), 1);
}

TEST(TooLittleMemory, IsOutOfMemoryWhereverAnAllocationFails) {
#ifdef ZELVIK_SANITIZED
  GTEST_SKIP() << "the sanitizers' own allocator cannot be replaced";
#endif
  RunDirectory top;
  // A board in a directory whose name is too long to be kept in a string
  // itself: each copy of a name then costs an allocation of its own, one
  // that may come as the run ends, while a failure is already on its way.
  for (const fs::path& dir :
       {top.path(), top / "a-board-whose-directory-name-is-longer-than-a-short-string"}) {
    fs::create_directories(dir);
    exampleBoard(dir);
    writeFile(dir / "EDIT.BBS", "old bulletin");
    int afterTheBanner = 0;
    for (failAt = 1; failAt < 10000; ++failAt) {
      const RunResult run = runZelvik(dir, {{}, failFromAllocation});
      if (run.status == 0) break;  // the run needs fewer allocations than this
      EXPECT_TRUE(isOutOfMemory(run)) << dir << ", allocation " << failAt << ": status " << run.status << ", "
                                      << run.output << run.errors;
      if (run.output == bannerText() + kOutOfMemory) ++afterTheBanner;
    }
    EXPECT_GT(afterTheBanner, 0) << dir << ": no allocation after the banner failed";
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << dir << ": the run that completed";
  }
}

}  // namespace
