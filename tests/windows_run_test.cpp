// Whole runs on Windows, where drive letters, sharing modes, byte locks and
// the read-only attribute are the host's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_helper_win32.h"

namespace {

// A drive letter that names no drive here.
std::string missingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (((drives >> (letter - 'A')) & 1u) == 0) return std::string(1, letter) + ":";
  }
  return "";
}

// The drive the run directory lies on, as "C:".
std::string driveOf(const fs::path& path) { return path.root_name().string(); }

// The file held open the way the board holds it: `share` decides who else
// may open it meanwhile.
Handle hold(const fs::path& path, DWORD share) {
  return Handle(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

class WindowsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", userFile({0, 1, 2, 2}));
    writeFile(dir / "EDIT.BBS", "old");
  }
  RunDirectory dir;
};

struct DriveCase {
  const char* what;
  std::string prefix;  // put before the user file's name; "?" stands for the missing drive
  std::string message;
  std::string offset;
  int status;
};

class WindowsDrives : public ::testing::TestWithParam<DriveCase> {};

TEST_P(WindowsDrives, NameTheDriveOrFailBeforeAnyFileIsTouched) {
  const DriveCase& c = GetParam();
  const std::string drive = missingDrive();
  ASSERT_FALSE(drive.empty()) << "every drive letter from Q: to Y: exists";
  std::string prefix = c.prefix;
  if (prefix.starts_with("?")) prefix.replace(0, 1, drive.substr(0, 1));
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config(prefix, "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
  EXPECT_EQ(run.status, c.status) << c.what;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.what;
}

const DriveCase kDrives[] = {
    {"a missing drive without a path from the root", "?:", "Device unavailable", "00B2", 68},
    {"a missing drive with a directory after it", "?:BBS\\", "Device unavailable", "00B2", 68},
    {"a missing drive with a path from the root", "?:\\BBS\\", "Path not found", "00B2", 76},
    {"a missing directory from the root of a drive that exists", "C:\\zelvik-nowhere\\", "Path not found",
     "00C8", 76},
};

INSTANTIATE_TEST_SUITE_P(Drives, WindowsDrives, ::testing::ValuesIn(kDrives));

TEST_F(WindowsRun, TakesADriveLetterWithThatDrivesCurrentDirectory) {
  // The run directory is the current directory of its own drive.
  writeFile(dir / "ZELVIK.CFG", config(driveOf(dir.path()), driveOf(dir.path()) + "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  const std::vector<EditorRow> rows = editorRows(readFile(dir / "EDIT.BBS"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].count, "     2");
}

TEST_F(WindowsRun, RefusesADriveLetterOnTheBulletinOfAMissingDrive) {
  writeFile(dir / "ZELVIK.CFG", config("", missingDrive() + "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Device unavailable", "01A4"));
  EXPECT_EQ(run.status, 68);
}

struct HeldCase {
  const char* file;
  std::string offset;
};

class WindowsSharing : public ::testing::TestWithParam<HeldCase> {};

TEST_P(WindowsSharing, ReportsAFileHeldWithoutSharingAsPermissionDenied) {
  const HeldCase& c = GetParam();
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  writeFile(dir / "EDIT.BBS", "old");
  RunResult run;
  {
    const Handle held = hold(dir / c.file, 0);
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE) << c.file;
    run = runZelvik(dir.path());
  }
  EXPECT_EQ(run.output, failureOutput("Permission denied", c.offset)) << c.file;
  EXPECT_EQ(run.status, 70) << c.file;
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), "old") << c.file;
}

const HeldCase kHeld[] = {
    {"ZELVIK.CFG", "0041"},
    {"USERS.DAT", "00C8"},
    {"EDIT.BBS", "01BA"},
};

INSTANTIATE_TEST_SUITE_P(Held, WindowsSharing, ::testing::ValuesIn(kHeld));

TEST_F(WindowsRun, ReadsAUserFileThatOthersMayReadAndWrite) {
  RunResult run;
  {
    const Handle held = hold(dir / "USERS.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    run = runZelvik(dir.path());
  }
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
}

// Wine keeps byte locks for LockFile itself but lets ReadFile through them.
bool underWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(WindowsRun, ReportsALockedRecordAsPermissionDenied) {
  if (underWine()) GTEST_SKIP() << "Wine does not refuse a read of a locked range";
  RunResult run;
  {
    const Handle held = hold(dir / "USERS.DAT", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    // The second record, as the board locks a caller's record while it writes.
    ASSERT_TRUE(::LockFile(held.get(), 1024, 0, 1024, 0));
    run = runZelvik(dir.path());
  }
  EXPECT_EQ(run.output, failureOutput("Permission denied", "0114"));
  EXPECT_EQ(run.status, 70);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), "old");
}

TEST_F(WindowsRun, LeavesABulletinWithTheReadOnlyAttributeAsItWas) {
  ASSERT_TRUE(::SetFileAttributesW((dir / "EDIT.BBS").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
  ::SetFileAttributesW((dir / "EDIT.BBS").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), "old");
}

TEST_F(WindowsRun, ReadsAUserFileWithTheReadOnlyAttribute) {
  ASSERT_TRUE(::SetFileAttributesW((dir / "USERS.DAT").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult run = runZelvik(dir.path());
  ::SetFileAttributesW((dir / "USERS.DAT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "USERS.DAT"), userFile({0, 1, 2, 2}));
}

TEST_F(WindowsRun, WritesTheBannerAndTheReportIntoARedirectedFileByteForByte) {
  const fs::path log = dir / "run.log";
  fs::remove(dir / "ZELVIK.CFG");
  EXPECT_EQ(runZelvikWithOutputTo(dir.path(), log).status, 53);
  EXPECT_EQ(readFile(log), failureOutput("File not found", "0041"));

  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  EXPECT_EQ(runZelvikWithOutputTo(dir.path(), log).status, 0);
  EXPECT_EQ(readFile(log), bannerText());
}

// The bulletin is replaced in one step through a new file beside it, which
// takes the old one's hidden and archive attributes; nothing of the run's own
// is left, and a killed run's leftover goes.
TEST_F(WindowsRun, ReplacesTheBulletinWholeKeepingItsAttributes) {
  const fs::path bulletin = dir / "EDIT.BBS";
  ASSERT_TRUE(
      ::SetFileAttributesW(bulletin.wstring().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // What a killed run leaves, under the one name a new bulletin has; the
  // next run takes it over.
  writeFile(dir / ".zelvik-EDIT.BBS", "a killed run's new bulletin");
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(editorRows(readFile(bulletin)).size(), 3u);
  const DWORD attributes = ::GetFileAttributesW(bulletin.wstring().c_str());
  EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

// A board that shows the bulletin to a caller holds it open, sharing reading
// and writing but not its replacement: the bulletin is then written in place.
TEST_F(WindowsRun, WritesInPlaceABulletinTheBoardHoldsOpen) {
  const Handle held = hold(dir / "EDIT.BBS", FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(editorRows(readFile(dir / "EDIT.BBS")).size(), 3u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

struct DetachedCase {
  const char* what;
  DetachedHandles handles;
};

// As a scheduler or a service may start it: no console, so no key to wait for.
class WindowsDetached : public ::testing::TestWithParam<DetachedCase> {};

TEST_P(WindowsDetached, EndsAFailedRunWithItsStatusWithoutWaiting) {
  const DetachedCase& c = GetParam();
  RunDirectory dir;
  EXPECT_EQ(runZelvikDetached(dir.path(), c.handles), 53) << c.what;
  EXPECT_TRUE(fs::is_empty(dir.path())) << c.what;
}

TEST_P(WindowsDetached, WritesTheBulletinAndEndsWithStatusZero) {
  const DetachedCase& c = GetParam();
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDITORS"));
  writeFile(dir / "USERS.DAT", exampleUsers());
  EXPECT_EQ(runZelvikDetached(dir.path(), c.handles), 0) << c.what;
  EXPECT_EQ(readFile(dir / "EDITORS.BBS"), exampleBulletin()) << c.what;
}

const DetachedCase kDetached[] = {
    {"standard handles invalid", DetachedHandles::invalid},
    {"standard handles null", DetachedHandles::none},
    {"standard handles on NUL", DetachedHandles::nullDevice},
};

INSTANTIATE_TEST_SUITE_P(NoConsole, WindowsDetached, ::testing::ValuesIn(kDetached));

}  // namespace
