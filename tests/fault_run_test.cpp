// Whole runs that meet a fault of a Linux host: refused access, read-only and
// full file systems, a busy file, devices without a driver.  Every run is
// watched to its end: nothing may be left open as it exits, nothing left
// running, and the files it must not change keep their bytes and their
// stamps.  The failures every host can stage are in data_safety_test.cpp.
// docs/fault-matrix.md lists which test shows which failure.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"

namespace {

using fault::Stamp;
using fault::WatchedRun;

const std::vector<std::int16_t> kUsers = {0, 1, 2, 2};

// --- Access refused by the system -----------------------------------------

struct RefusedCase {
  const char* what;
  void (*change)(const RunDirectory&);
  std::string offset;  // every refusal here is "Path/File access error"
  bool needsRoot;      // only another user can lack the permission without a read-only mark
  std::string detail;  // the lines on standard error
};

class RefusedAccess : public ::testing::TestWithParam<RefusedCase> {};

// Permissions bind root only through the read-only mark, so as root the run
// is made as nobody; the run directory is then opened to nobody.
TEST_P(RefusedAccess, IsAPathFileAccessError) {
  const RefusedCase& c = GetParam();
  if (c.needsRoot && !fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as another user";
  RunDirectory dir;
  ::chmod(dir.path().c_str(), 0755);
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile(kUsers));
  c.change(dir);
  const Stamp users = fault::stampOf(dir / "USERS.DAT");
  const WatchedRun run = watchZelvik(dir.path(), fault::runningAsRoot() ? fault::asNobody() : RunOptions{});
  EXPECT_EQ(run.output, failureOutput("Path/File access error", c.offset)) << c.what;
  EXPECT_EQ(run.status, 75) << c.what;
  EXPECT_EQ(run.errors, c.detail) << c.what;
  expectCleanEnd(run, c.what);
  EXPECT_TRUE(fault::stampOf(dir / "USERS.DAT") == users) << c.what << ": the user file changed";
  EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << c.what;
}

const RefusedCase kRefusedCases[] = {
    {"an unreadable configuration", [](const RunDirectory& d) { ::chmod((d / "ZELVIK.CFG").c_str(), 0); },
     "0041", false, "zelvik: ZELVIK.CFG: Permission denied\n" + remedy::kUnreadableConfiguration},
    {"an unreadable user file", [](const RunDirectory& d) { ::chmod((d / "USERS.DAT").c_str(), 0); }, "00C8",
     false, "zelvik: USERS.DAT: Permission denied\n" + remedy::kUnreadableUserFile},
    // Opened at the second level, write only, and then refused the read.
    {"a user file that may be written but not read",
     [](const RunDirectory& d) { ::chmod((d / "USERS.DAT").c_str(), 0222); }, "0114", false,
     "zelvik: USERS.DAT: Bad file descriptor\n" + remedy::kUnreadableUserFile},
    {"a missing user file in a directory closed to new files",
     [](const RunDirectory& d) {
       fs::create_directory(d / "board");
       ::chmod((d / "board").c_str(), 0555);
       writeFile(d / "ZELVIK.CFG", config("board/", "EDIT"));
     },
     "00E3", false, "zelvik: board/USERS.DAT: Permission denied\n" + remedy::kUnreadableUserFile},
    {"a missing bulletin in a directory closed to new files",
     [](const RunDirectory& d) {
       fs::create_directory(d / "gen");
       ::chmod((d / "gen").c_str(), 0555);
       writeFile(d / "ZELVIK.CFG", config("", "gen/EDIT"));
     },
     "01D6", false, "zelvik: gen/EDIT.BBS: Permission denied\n" + remedy::kUnwritableBulletin},
    {"a bulletin of another user, not marked read-only",
     [](const RunDirectory& d) {
       fs::create_directory(d / "gen");
       writeFile(d / "gen" / "EDIT.BBS", "old");
       ::chmod((d / "gen" / "EDIT.BBS").c_str(), 0644);
       writeFile(d / "ZELVIK.CFG", config("", "gen/EDIT"));
     },
     "01BA", true,
     // Most often left root's by a first run as root: the line says whose it is.
     "zelvik: gen/EDIT.BBS: Permission denied (it belongs to root, and the run is nobody's: chown it to "
     "nobody)\n" +
         remedy::kUnwritableBulletin},
};

INSTANTIATE_TEST_SUITE_P(Runs, RefusedAccess, ::testing::ValuesIn(kRefusedCases));

// --- File systems made for the test -------------------------------------------

#define REQUIRE_MOUNT(mount)                                                  \
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount a tmpfs"; \
  if (!(mount).mounted()) GTEST_SKIP() << (mount).error()

struct ReadOnlyCase {
  const char* what;
  bool userFileThere;  // USERS.DAT on the read-only file system
  bool bulletinThere;  // EDIT.BBS on it
  std::string prefix;
  std::string base;
  std::string message;  // empty: the run completes
  std::string offset;
  int status;
};

class ReadOnlyFileSystem : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFileSystem, IsReadButNeverWritten) {
  const ReadOnlyCase& c = GetParam();
  RunDirectory dir;
  TestMount mount = TestMount::tmpfs(dir / "ro", "size=64k");
  REQUIRE_MOUNT(mount);
  writeFile(dir / "ZELVIK.CFG", config(c.prefix, c.base));
  writeFile(dir / "USERS.DAT", userFile(kUsers));
  if (c.userFileThere) writeFile(dir / "ro" / "USERS.DAT", userFile(kUsers));
  if (c.bulletinThere) writeFile(dir / "ro" / "EDIT.BBS", oldBulletin());
  ASSERT_TRUE(mount.makeReadOnly());
  const WatchedRun run = fault::watchZelvik(dir.path());
  if (c.message.empty()) {
    EXPECT_EQ(run.output, bannerText()) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
    EXPECT_EQ(editorRows(readFile(dir / "EDIT.BBS")).at(2).count, "     2") << c.what;
  } else {
    EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
  }
  EXPECT_EQ(run.status, c.status) << c.what;
  expectCleanEnd(run, c.what);
  if (c.bulletinThere) {
    EXPECT_EQ(readFile(dir / "ro" / "EDIT.BBS"), oldBulletin()) << c.what;
  }
}

const ReadOnlyCase kReadOnlyCases[] = {
    {"the user file is read", true, false, "ro/", "EDIT", "", "", 0},
    {"a missing user file cannot be created", false, false, "ro/", "EDIT", "Permission denied", "00E3", 70},
    {"an existing bulletin cannot be opened", false, true, "", "ro/EDIT", "Permission denied", "01BA", 70},
    {"a missing bulletin cannot be created", false, false, "", "ro/EDIT", "Permission denied", "01D6", 70},
};

INSTANTIATE_TEST_SUITE_P(Runs, ReadOnlyFileSystem, ::testing::ValuesIn(kReadOnlyCases));

// A file system whose every inode is taken: a directory that has no room for
// another entry.
TEST(FaultRun, AFileSystemWithoutAFreeEntryHasTooManyFiles) {
  const struct {
    const char* what;
    std::string prefix;
    std::string base;
    std::string offset;
  } kCases[] = {
      {"the missing user file", "full/", "EDIT", "00E3"},
      {"the missing bulletin", "", "full/EDIT", "01D6"},
  };
  for (const auto& c : kCases) {
    RunDirectory dir;
    const TestMount mount = TestMount::tmpfs(dir / "full", "size=64k,nr_inodes=8");
    REQUIRE_MOUNT(mount);
    ASSERT_TRUE(fault::useUpInodes(dir / "full"));
    writeFile(dir / "ZELVIK.CFG", config(c.prefix, c.base));
    writeFile(dir / "USERS.DAT", userFile(kUsers));
    const WatchedRun run = fault::watchZelvik(dir.path());
    EXPECT_EQ(run.output, failureOutput("Too many files", c.offset)) << c.what;
    EXPECT_EQ(run.status, 67) << c.what;
    expectCleanEnd(run, c.what);
  }
}

// A file system filled to its last page before the run: the new bulletin
// finds no room, and the old one stays whole; on a board without a bulletin
// none is left.
TEST(FaultRun, AFullDiskLeavesTheOldBulletinWholeAndNoPartOfTheNewOne) {
  for (const bool oldOne : {true, false}) {
    const char* what = oldOne ? "an old bulletin" : "no bulletin";
    RunDirectory dir;
    const TestMount mount = TestMount::tmpfs(dir / "full", "size=16k");
    REQUIRE_MOUNT(mount);
    if (oldOne) writeFile(dir / "full" / "EDIT.BBS", oldBulletin());
    ASSERT_TRUE(fault::useUpSpace(dir / "full" / "filler"));
    writeFile(dir / "ZELVIK.CFG", config("", "full/EDIT"));
    writeFile(dir / "USERS.DAT", userFile(kUsers));
    const std::set<std::string> before = fault::entriesOf(dir / "full");
    const WatchedRun run = fault::watchZelvik(dir.path());
    EXPECT_EQ(run.output, failureOutput("Disk full", "01F3")) << what;
    EXPECT_EQ(run.status, 61) << what;
    expectCleanEnd(run, what);
    if (oldOne) {
      EXPECT_TRUE(fault::holds(readFile(dir / "full" / "EDIT.BBS"), oldBulletin())) << what;
    } else {
      EXPECT_FALSE(fs::exists(dir / "full" / "EDIT.BBS")) << what;
    }
    EXPECT_EQ(fault::entriesOf(dir / "full"), before) << what;
  }
}

// --- Devices -------------------------------------------------------------------

// A character device whose major number no driver has claimed (240 is kept
// for local use): its open fails with ENXIO, a device that does not exist.
// The board is a tmpfs of the test's own, where devices work whatever the
// temporary directory is mounted with.  A mount in a user namespace, or a
// device controller (a container's), refuses every device whatever its
// driver: there the case cannot be made, and is skipped.
void expectADeviceWithoutADriverIsUnavailable() {
  RunDirectory outer;
  const TestMount devices = TestMount::tmpfs(outer / "board", "size=64k,mode=0755");
  REQUIRE_MOUNT(devices);
  const fs::path probe = outer / "board" / "probe";
  ASSERT_EQ(::mknod(probe.c_str(), S_IFCHR | 0666, makedev(240, 7)), 0) << std::strerror(errno);
  const int opened = ::open(probe.c_str(), O_RDONLY);
  const int openError = errno;
  if (opened >= 0) ::close(opened);
  fs::remove(probe);
  if (opened >= 0 || openError != ENXIO) {
    GTEST_SKIP() << "this machine opens no device without a driver even on a tmpfs of the test's own ("
                 << (opened >= 0 ? "it opened" : std::strerror(openError)) << ", not ENXIO)";
  }
  const struct {
    const char* what;
    std::string node;
    std::string prefix;
    std::string base;
    std::string offset;
  } kCases[] = {
      {"as the configuration", "ZELVIK.CFG", "", "EDIT", "0041"},
      {"as the user file", "dev/USERS.DAT", "dev/", "EDIT", "00C8"},
      {"as the bulletin", "NODEV.BBS", "", "NODEV", "01BA"},
  };
  for (const auto& c : kCases) {
    const fs::path dir = outer / "board" / "run";
    fs::remove_all(dir);
    fs::create_directories(dir / "dev");
    writeFile(dir / "ZELVIK.CFG", config(c.prefix, c.base));
    writeFile(dir / "USERS.DAT", userFile(kUsers));
    fs::remove(dir / c.node);
    ASSERT_EQ(::mknod((dir / c.node).c_str(), S_IFCHR | 0666, makedev(240, 7)), 0) << std::strerror(errno);
    const WatchedRun run = fault::watchZelvik(dir);
    EXPECT_EQ(run.output, failureOutput("Device unavailable", c.offset)) << c.what;
    EXPECT_EQ(run.status, 68) << c.what;
    expectCleanEnd(run, c.what);
  }
}

TEST(FaultRun, ADeviceWithoutADriverIsUnavailable) { expectADeviceWithoutADriverIsUnavailable(); }

// A container's /tmp is mounted nodev, where every device is refused with
// EACCES whatever its driver: the case is the same with such a temporary
// directory.
TEST(FaultRun, ADeviceWithoutADriverIsUnavailableWhereTheTemporaryDirectoryTakesNoDevices) {
  RunDirectory outer;
  TestMount temporary = TestMount::tmpfs(outer / "tmp", "size=1m");
  REQUIRE_MOUNT(temporary);
  ASSERT_TRUE(temporary.takeNoDevices()) << std::strerror(errno);
  const char* const before = std::getenv("TMPDIR");
  const std::string saved = before == nullptr ? "" : before;
  ::setenv("TMPDIR", (outer / "tmp").c_str(), 1);
  expectADeviceWithoutADriverIsUnavailable();
  if (before == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", saved.c_str(), 1);
  }
}

// --- A file another program holds ---------------------------------------------

// A program that is running cannot be written to (ETXTBSY): the bulletin's
// name is taken by a running copy of sleep.
TEST(FaultRun, ARunningProgramOfTheBulletinsNameIsPermissionDenied) {
  RunDirectory dir;
  const fs::path busy = dir / "X.BBS";
  fs::copy_file("/bin/sleep", busy);
  ::chmod(busy.c_str(), 0755);
  const std::string program = readFile(busy);
  // Once started, the copy has been execed, and a write open would meet it.
  ChildOptions copy;
  copy.command = {busy.string(), "60"};
  const ChildProcess sleeper(copy);
  ASSERT_TRUE(sleeper.started());
  const int probe = ::open(busy.c_str(), O_WRONLY);
  if (probe >= 0) ::close(probe);
  if (probe >= 0 || errno != ETXTBSY) GTEST_SKIP() << "this kernel lets a running program be written to";
  writeFile(dir / "ZELVIK.CFG", config("", "X"));
  writeFile(dir / "USERS.DAT", userFile(kUsers));
  const WatchedRun run = fault::watchZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Permission denied", "01BA"));
  EXPECT_EQ(run.status, 70);
  expectCleanEnd(run, "busy bulletin");
  EXPECT_TRUE(readFile(busy) == program) << "the running program was changed";
}

}  // namespace
