// The finished bulletin, written by a real run.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

// 10 records with no default editor, 30 with the line editor, 60 with the
// full-screen editor, mixed.
std::string exampleUsers() {
  std::vector<std::int16_t> values;
  for (int i = 0; i < 100; ++i)
    values.push_back(static_cast<std::int16_t>(i % 10 == 0 ? 0 : (i % 10 <= 3 ? 1 : 2)));
  return userFile(values);
}

// The bulletin of those records, built by hand from the layout (with the
// default footer texts the build comes with).
std::string exampleBulletin() { return readFile(fs::path(ZELVIK_FIXTURES) / "example-bulletin.bbs"); }

class BulletinRun : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", exampleUsers());
  }
  RunDirectory dir;
};

TEST_F(BulletinRun, WritesTheExampleByteForByte) {
  ASSERT_EQ(exampleBulletin().size(), 926u);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
}

TEST_F(BulletinRun, ReplacesALongerBulletinWithoutATailAndGivesTheSameBytesTwice) {
  writeFile(dir / "EDIT.BBS", std::string(5000, 'z'));
  ASSERT_EQ(runZelvik(dir.path()).status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
  ASSERT_EQ(runZelvik(dir.path()).status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
}

TEST_F(BulletinRun, UsesTheBaseAsItStandsOnThisHost) {
  fs::create_directory(dir / "gen");
  writeFile(dir / "ZELVIK.CFG", config("", "gen\\Editors.txt"));
  ASSERT_EQ(runZelvik(dir.path()).status, 0);
  EXPECT_EQ(readFile(dir / "gen" / "Editors.txt.BBS"), exampleBulletin());
}

TEST_F(BulletinRun, LeavesAReadOnlyBulletinAsItWas) {
  writeFile(dir / "EDIT.BBS", "old");
  fs::permissions(dir / "EDIT.BBS", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), "old");
}

TEST_F(BulletinRun, ReportsAMissingDirectory) {
  writeFile(dir / "ZELVIK.CFG", config("", "gone/EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path not found", "01BA"));
  EXPECT_EQ(run.status, 76);
}

TEST_F(BulletinRun, RefusesADirectoryOfTheBulletinsName) {
  fs::create_directory(dir / "EDIT.BBS");
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
}

TEST_F(BulletinRun, ChecksTheBulletinsNameBeforeOpeningIt) {
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT;1"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Bad file name", "01A4"));
  EXPECT_EQ(run.status, 64);
}

}  // namespace
