// One file reached by two names that the system reports as two files: a hard
// link on a FUSE file system that numbers each name apart (libfuse's default),
// and a board reached through a FUSE view of its directory whose bulletin
// leads back to the real directory.  A comparison of device and inode sees
// two files; the run must still see one and write nothing.  The view is a
// small pass-through file system of the tests' own (mount_helper.h), started
// for each test and unmounted after.  docs/fault-matrix.md lists
// these cases under "Replacing the bulletin".
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fault_helper.h"
#include "run_helper.h"

namespace {

#define REQUIRE_VIEW(view)                                                                      \
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount a FUSE file system";        \
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "this machine has no /dev/fuse"; \
  if (!(view).mounted()) GTEST_SKIP() << (view).error()

// The board in `real`, its user file back-dated so that any write to it shows.
void board(const fs::path& real) {
  fs::create_directories(real);
  writeFile(real / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(real / "USERS.DAT", exampleUsers());
  backdate(real / "USERS.DAT");
}

// A run in `view` refused at the bulletin's open, leaving the user file and
// the entries of the real directory `real` as they were.
void expectRefusedLeavingTheBoard(const fs::path& view, const fs::path& real) {
  const Stamp before = stampOf(real / "USERS.DAT");
  const std::set<std::string> entries = fault::entriesOf(real);
  const RunResult run = runZelvik(view);
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.errors.starts_with("zelvik: EDIT.BBS: ")) << run.errors;
  EXPECT_TRUE(stampOf(real / "USERS.DAT") == before) << "the user file changed";
  EXPECT_TRUE(fault::holds(readFile(real / "USERS.DAT"), exampleUsers()));
  EXPECT_EQ(fault::entriesOf(real), entries);
}

TEST(TwoNamesOneFile, AHardLinkToTheUserFileWhereNamesAreNumberedApartIsRefused) {
  RunDirectory dir;
  const fs::path real = dir / "real";
  board(real);
  fs::create_hard_link(real / "USERS.DAT", real / "EDIT.BBS");
  const TestMount view = TestMount::passThrough(real, dir / "view");
  REQUIRE_VIEW(view);
  const struct stat bulletin = fault::statOf(dir / "view" / "EDIT.BBS");
  const struct stat users = fault::statOf(dir / "view" / "USERS.DAT");
  ASSERT_TRUE(bulletin.st_dev != users.st_dev || bulletin.st_ino != users.st_ino)
      << "the view gives both names one inode, so a device-and-inode comparison would do";
  expectRefusedLeavingTheBoard(dir / "view", real);
  EXPECT_EQ(fault::statOf(real / "EDIT.BBS").st_ino, fault::statOf(real / "USERS.DAT").st_ino)
      << "the link was replaced";
}

TEST(TwoNamesOneFile, TheUserFileReachedThroughTwoMountsIsRefused) {
  RunDirectory dir;
  const fs::path real = dir / "real";
  board(real);
  // In the view's directory, leading out of the view to the real directory.
  fs::create_symlink(real / "USERS.DAT", real / "EDIT.BBS");
  const TestMount view = TestMount::passThrough(real, dir / "view");
  REQUIRE_VIEW(view);
  const struct stat bulletin = fault::statOf(dir / "view" / "EDIT.BBS");
  const struct stat users = fault::statOf(dir / "view" / "USERS.DAT");
  ASSERT_NE(bulletin.st_dev, users.st_dev) << "the two names are on one file system";
  expectRefusedLeavingTheBoard(dir / "view", real);
  EXPECT_EQ(fs::read_symlink(real / "EDIT.BBS"), real / "USERS.DAT");
}

// A bulletin in a btrfs subvolume, bound elsewhere: the file shows the
// subvolume's own device, which mountinfo does not list for the bind.  The
// bound name must still show the new bulletin, so it is written in place.
TEST(BoundInASubvolume, TheBulletinBoundElsewhereShowsTheNewOneThere) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount a btrfs disk and bind a file";
  RunDirectory dir;
  const TestMount disk = TestMount::btrfs(dir / "disk.img", dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  ChildOptions subvolume;
  subvolume.command = {"btrfs", "-q", "subvolume", "create", (dir / "disk" / "sub").string()};
  ASSERT_EQ(runChild(subvolume).status, 0);
  const fs::path board = dir / "disk" / "sub" / "board";
  fs::create_directories(board);
  // A name no other test's bulletin has: every run looks at the mounts of
  // a file of its bulletin's name, and other tests count those calls.
  writeFile(board / "ZELVIK.CFG", config("", "BOUND"));
  writeFile(board / "USERS.DAT", exampleUsers());
  writeFile(board / "BOUND.BBS", oldBulletin());
  fs::create_directories(dir / "other");
  writeFile(dir / "other" / "BOUND.BBS", "");
  const TestMount bound = TestMount::bind(board / "BOUND.BBS", dir / "other" / "BOUND.BBS");
  ASSERT_TRUE(bound.mounted()) << bound.error();
  const ino_t inode = fault::statOf(board / "BOUND.BBS").st_ino;

  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(dir / "other" / "BOUND.BBS"), exampleBulletin())) << "the bound name";
  EXPECT_TRUE(fault::holds(readFile(board / "BOUND.BBS"), exampleBulletin())) << "the bulletin";
  EXPECT_EQ(fault::statOf(board / "BOUND.BBS").st_ino, inode) << "replaced, where it is bound elsewhere";
  EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"BOUND.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

}  // namespace
