// The finished bulletin, written by a real run.  The failures before it is
// written, and what they leave of the old one, are in data_safety_test.cpp.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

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
  EXPECT_EQ(run.errors, "");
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

}  // namespace
