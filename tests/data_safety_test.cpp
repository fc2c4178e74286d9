// What a run leaves of the sysop's files, on every host: the user file never
// changes, a failure before the bulletin is opened leaves the old one as it
// was, and no file appears that was not there.  Where the host lets a test
// watch a run to its end (kHost.watchedRuns), nothing may be left open as it
// exits and nothing left running.  docs/fault-matrix.md lists which case shows
// which failure.
#include <gtest/gtest.h>

#include <set>

#include "run_helper.h"

namespace {

struct SafetyCase {
  const char* what;
  void (*change)(const RunDirectory&);  // from the board that completes a run
  std::string message;                  // empty: the run completes
  std::string offset;
  int status;
  bool bulletinKept;  // the run fails before EDIT.BBS is touched (false: another bulletin, or success)
  bool linuxDevices = false;  // the case needs kHost.linuxDevices
};

std::set<std::string> entriesOf(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

class DataSafety : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(DataSafety, TheUserFileNeverChangesAndAFailureBeforeTheBulletinKeepsIt) {
  const SafetyCase& c = GetParam();
  if (c.linuxDevices && !kHost.linuxDevices) GTEST_SKIP() << "needs the devices of a Linux host";
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2, 2}));
  writeFile(dir / "EDIT.BBS", oldBulletin());
  c.change(dir);
  // The stamps are there to be taken, and the back-dating moves them.
  const Stamp written = stampOf(dir / "USERS.DAT");
  backdate(dir / "USERS.DAT");
  backdate(dir / "EDIT.BBS");
  const Stamp users = stampOf(dir / "USERS.DAT");
  const Stamp bulletin = stampOf(dir / "EDIT.BBS");
  const std::set<std::string> entries = entriesOf(dir.path());
  if (fs::exists(dir / "USERS.DAT")) {
    ASSERT_NE(written.modified, 0) << c.what << ": no stamp of the user file";
    ASSERT_NE(users.modified, written.modified) << c.what << ": the user file was not back-dated";
  }

  const WatchedRun run = watchZelvik(dir.path());
  if (c.message.empty()) {
    EXPECT_EQ(run.output, bannerText()) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
  } else {
    EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
  }
  EXPECT_EQ(run.status, c.status) << c.what;
  expectCleanEnd(run, c.what);
  EXPECT_TRUE(stampOf(dir / "USERS.DAT") == users) << c.what << ": the user file changed";
  if (c.bulletinKept) {
    EXPECT_TRUE(stampOf(dir / "EDIT.BBS") == bulletin) << c.what << ": the old bulletin changed";
  }
  EXPECT_EQ(entriesOf(dir.path()), entries) << c.what << ": the run directory has other files";
}

void noChange(const RunDirectory&) {}

void replaceByADirectory(const fs::path& path) {
  fs::remove(path);
  fs::create_directory(path);
}

const SafetyCase kSafetyCases[] = {
    {"a complete run", noChange, "", "", 0, false},
    {"no configuration", [](const RunDirectory& d) { fs::remove(d / "ZELVIK.CFG"); }, "File not found",
     "0041", 53, true},
    {"an empty directory",
     [](const RunDirectory& d) {
       for (const char* name : {"ZELVIK.CFG", "USERS.DAT", "EDIT.BBS"}) fs::remove(d / name);
     },
     "File not found", "0041", 53, true},
    {"the configuration is a directory", [](const RunDirectory& d) { replaceByADirectory(d / "ZELVIK.CFG"); },
     "Path/File access error", "0041", 75, true},
    {"a configuration of two lines",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", "Board\r\n\r\n"); }, "Input past end of file",
     "0067", 62, true},
    {"a configuration with LF line ends",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", "Board\n\nEDIT\n"); }, "Input past end of file",
     "0067", 62, true},
    {"a configuration line of 1 MiB",
     [](const RunDirectory& d) {
       writeFile(d / "ZELVIK.CFG", std::string(1 << 20, 'x') + "\r\n\r\nEDIT\r\n");
     },
     "Out of string space", "0067", 14, true},
    // The process's own memory at address 0, which is never mapped: a read
    // the system answers with EIO.
    {"the configuration reads with an I/O error",
     [](const RunDirectory& d) {
       fs::remove(d / "ZELVIK.CFG");
       fs::create_symlink("/proc/self/mem", d / "ZELVIK.CFG");
     },
     "Device I/O error", "0067", 57, true, true},
    {"the user file in a missing directory",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("gone/", "EDIT")); }, "Path not found",
     "00C8", 76, true},
    {"a user file name with a forbidden character",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("a|", "EDIT")); }, "Bad file name",
     "00B2", 64, true},
    {"the user file is a directory", [](const RunDirectory& d) { replaceByADirectory(d / "USERS.DAT"); },
     "Path/File access error", "00C8", 75, true},
    {"an empty user file", [](const RunDirectory& d) { writeFile(d / "USERS.DAT", ""); }, "Overflow", "0152",
     6, true},
    {"no record with a counted editor",
     [](const RunDirectory& d) {
       writeFile(d / "USERS.DAT", userFile({3, -1, 512}));
     },
     "Overflow", "017D", 6, true},
    // No write permission at all: the read-only attribute on Windows.
    {"a bulletin marked read-only",
     [](const RunDirectory& d) {
       fs::permissions(d / "EDIT.BBS",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "Path/File access error", "01BA", 75, true},
    {"the bulletin is a directory", [](const RunDirectory& d) { replaceByADirectory(d / "EDIT.BBS"); },
     "Path/File access error", "01BA", 75, true},
    {"a bulletin name with a forbidden character",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("", "EDIT;1")); }, "Bad file name",
     "01A4", 64, false},
    {"the bulletin in a missing directory",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("", "gone/EDIT")); }, "Path not found",
     "01BA", 76, false},
    // A character device that takes no byte: a device, so no disk to be full.
    {"the bulletin on a device whose writes fail",
     [](const RunDirectory& d) {
       writeFile(d / "ZELVIK.CFG", config("", "FULL"));
       fs::create_symlink("/dev/full", d / "FULL.BBS");
     },
     "Device I/O error", "01F3", 57, false, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, DataSafety, ::testing::ValuesIn(kSafetyCases));

}  // namespace
