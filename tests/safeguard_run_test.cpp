// Setups that must never cost the board a file: a bulletin name that leads,
// through a link, to the user file or to ZELVIK.CFG, and a user file too long
// for the record count.  Each is refused before the old bulletin is touched.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

const std::string kUsers = userFile({0, 1, 2, 2});

struct SameFileCase {
  const char* what;
  const char* target;  // the file of the run that EDIT.BBS turns out to be
  bool symbolic;       // a symbolic link, else a hard link
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, IsRefusedAtTheBulletinsOpenAndNothingIsWritten) {
  const SameFileCase& c = GetParam();
  RunDirectory dir;
  const std::string cfg = config("", "EDIT");
  writeFile(dir / "ZELVIK.CFG", cfg);
  writeFile(dir / "USERS.DAT", kUsers);
  std::error_code error;
  if (c.symbolic) {
    fs::create_symlink(c.target, dir / "EDIT.BBS", error);
  } else {
    fs::create_hard_link(dir / c.target, dir / "EDIT.BBS", error);
  }
  if (error) GTEST_SKIP() << "this host cannot make the link: " << error.message();

  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA")) << c.what;
  EXPECT_EQ(run.status, 75) << c.what;
  EXPECT_EQ(readFile(dir / "ZELVIK.CFG"), cfg) << c.what;
  EXPECT_EQ(readFile(dir / "USERS.DAT"), kUsers) << c.what;
}

const SameFileCase kSameFiles[] = {
    {"a symbolic link to the user file", "USERS.DAT", true},
    {"a hard link to the user file", "USERS.DAT", false},
    {"a symbolic link to the configuration", "ZELVIK.CFG", true},
    {"a hard link to the configuration", "ZELVIK.CFG", false},
};

INSTANTIATE_TEST_SUITE_P(Links, SameFile, ::testing::ValuesIn(kSameFiles));

// The user file in a directory of its own, reached by another name of that
// directory: still the same file.
TEST(SameFileRun, IsTheSameFileThroughAnotherDirectoryName) {
  RunDirectory dir;
  fs::create_directory(dir / "data");
  writeFile(dir / "ZELVIK.CFG", config("data/", "gen/USERS"));
  writeFile(dir / "data" / "USERS.DAT", kUsers);
  std::error_code error;
  fs::create_directory_symlink("data", dir / "gen", error);
  if (error) GTEST_SKIP() << "this host cannot make the link: " << error.message();
  fs::create_hard_link(dir / "data" / "USERS.DAT", dir / "data" / "USERS.BBS");

  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(readFile(dir / "data" / "USERS.DAT"), kUsers);
}

// Lengths from 2^31 bytes on do not fit the signed 32-bit count the record
// count is taken from: the run stops before it reads a record.  Sparse
// files, so no disk space is taken.
TEST(LongUserFile, FromTwoGibibytesOnIsAnOverflowBeforeAnyRecordIsRead) {
  const std::uintmax_t kLengths[] = {std::uintmax_t{1} << 31, (std::uintmax_t{1} << 34) + 1'024'000};
  for (const std::uintmax_t length : kLengths) {
    RunDirectory dir;
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "EDIT.BBS", "old bulletin");
    writeFile(dir / "USERS.DAT", userRecord(1));
    std::error_code error;
    fs::resize_file(dir / "USERS.DAT", length, error);
    if (error) GTEST_SKIP() << "no sparse file of " << length << " bytes here: " << error.message();

    const RunResult run = runZelvik(dir.path());
    EXPECT_EQ(run.output, failureOutput("Overflow", "00C8")) << length;
    EXPECT_EQ(run.status, 6) << length;
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), "old bulletin") << length;
    EXPECT_EQ(fs::file_size(dir / "USERS.DAT"), length);
  }
}

}  // namespace
