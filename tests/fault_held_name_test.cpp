// Names resolved once and held: a board whose files are links runs the same
// without /proc (a chroot, a mount namespace without it), a part of a name
// swapped after the look changes nothing the run does, and a link to a file
// another process has open (/proc/self/fd/N) is never followed.
// docs/fault-matrix.md lists which test shows which case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"

namespace {

const std::string kStrangersLink = "is a symbolic link of another user, which a run as root does not follow";

// A board in `board` whose user file is in `users`/data/, named from the
// root in ZELVIK.CFG, the bulletin EDIT.BBS beside ZELVIK.CFG.
void boardWithData(const fs::path& board, const fs::path& users) {
  fs::create_directories(board);
  fs::create_directories(users / "data");
  writeFile(board / "ZELVIK.CFG", config((users / "data").string() + "/", "EDIT"));
  writeFile(users / "data" / "USERS.DAT", exampleUsers());
  writeFile(board / "EDIT.BBS", oldBulletin());
}

// --- Without /proc ---------------------------------------------------------------------

struct LinkedCase {
  const char* what;
  const char* link;  // the board's file that is a link into "real/"
  bool absolute;     // the link names its target from the root
};

class WithoutProc : public ::testing::TestWithParam<LinkedCase> {};

// The empty /proc is a tmpfs mounted over it in a mount namespace of the
// run's own, as a chroot without /proc is: the links are followed all the
// same, and the run is the run it is with /proc.
TEST_P(WithoutProc, ABoardWhoseFilesAreLinksRunsAsItDoesWithProc) {
  const LinkedCase& c = GetParam();
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to make a mount namespace";
  const fs::path unshare = programInPath("unshare");
  if (unshare.empty()) GTEST_SKIP() << "needs unshare to make a mount namespace";
  const std::vector<std::string> emptyProc = {unshare.string(),
                                              "--mount",
                                              "--",
                                              "/bin/sh",
                                              "-c",
                                              "mount -t tmpfs zelvik-no-proc /proc && exec \"$@\"",
                                              "sh"};
  for (const bool withProc : {true, false}) {
#ifdef ZELVIK_SANITIZED
    // Its runtime reads /proc itself, and says so on standard error without it.
    if (!withProc) GTEST_SKIP() << "the sanitizers' runtime needs /proc; the plain build runs it";
#endif
    const std::string what = std::string(c.what) + (withProc ? ", with /proc" : ", without /proc");
    RunDirectory dir;
    const fs::path board = dir / "board";
    const fs::path real = dir / "real";
    fs::create_directories(board);
    fs::create_directories(real);
    writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(board / "USERS.DAT", exampleUsers());
    writeFile(board / "EDIT.BBS", oldBulletin());
    fs::rename(board / c.link, real / c.link);
    fs::create_symlink(c.absolute ? real / c.link : fs::path("../real") / c.link, board / c.link);
    const fs::path target = fs::read_symlink(board / c.link);
    const std::set<std::string> entries = fault::entriesOf(board);

    ChildOptions run = zelvikRun(board, {});
    if (!withProc) run.command.insert(run.command.begin(), emptyProc.begin(), emptyProc.end());
    const RunResult result = runChild(run);
    EXPECT_EQ(result.output, bannerText()) << what;
    EXPECT_EQ(result.errors, "") << what;
    EXPECT_EQ(result.status, 0) << what;
    const fs::path bulletin = std::string(c.link) == "EDIT.BBS" ? real / "EDIT.BBS" : board / "EDIT.BBS";
    EXPECT_TRUE(fault::holds(readFile(bulletin), exampleBulletin())) << what;
    EXPECT_EQ(fs::read_symlink(board / c.link), target) << what;
    EXPECT_EQ(fault::entriesOf(board), entries) << what;
    EXPECT_EQ(fault::entriesOf(real), std::set<std::string>{c.link}) << what;
  }
}

const LinkedCase kLinkedCases[] = {
    {"the bulletin a link", "EDIT.BBS", false},   {"the bulletin a link from the root", "EDIT.BBS", true},
    {"the user file a link", "USERS.DAT", false}, {"the user file a link from the root", "USERS.DAT", true},
    {"ZELVIK.CFG a link", "ZELVIK.CFG", false},
};

INSTANTIATE_TEST_SUITE_P(Runs, WithoutProc, ::testing::ValuesIn(kLinkedCases));

// --- A part of a name swapped after the look -----------------------------------------

// The board's user swaps the user file's directory for a link of theirs to
// a directory only root may read, and back, as fast as the system lets
// them, while root runs Zelvik night after night.  Each run reads the user
// file it looked at or refuses the link: a bulletin never counts root's
// file.
TEST(SwappedDirectory, OfTheUserFileChangesNothingARunAsRootReads) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as root and give a link to another user";
  RunDirectory dir;
  const fs::path board = dir / "board";
  const fs::path users = dir / "users";
  boardWithData(board, users);
  const fs::path secret = dir / "secret";
  fs::create_directories(secret);
  ::chmod(secret.c_str(), 0700);
  writeFile(secret / "USERS.DAT", exampleUsers() + exampleUsers());
  fs::create_symlink(secret, users / "swap");
  ASSERT_EQ(::lchown((users / "swap").c_str(), fault::kNobody, fault::kNobody), 0);
  const std::set<std::string> entries = fault::entriesOf(board);
  const std::string userFile = (users / "data" / "USERS.DAT").string();

  std::atomic<long> swaps = 0;
  // Stopped and joined however the test ends.
  std::jthread swapper([&](std::stop_token stop) {
    const std::string data = (users / "data").string();
    const std::string swap = (users / "swap").string();
    while (!stop.stop_requested()) {
      if (::renameat2(AT_FDCWD, data.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int read = 0;
  int refused = 0;
  for (int night = 0; night < 300; ++night) {
    const RunResult run = runZelvik(board);
    if (run.status == 0) {
      ++read;
      EXPECT_EQ(run.output, bannerText()) << "night " << night;
      EXPECT_EQ(run.errors, "") << "night " << night;
      EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()))
          << "night " << night << ": the bulletin counts another file";
    } else {
      ++refused;
      EXPECT_EQ(run.status, 75) << "night " << night;
      EXPECT_EQ(run.output, failureOutput("Path/File access error", "00C8")) << "night " << night;
      EXPECT_EQ(run.errors,
                "zelvik: " + userFile + ": " + kStrangersLink + "\n" + remedy::kUnreadableUserFile)
          << "night " << night;
    }
    EXPECT_EQ(fault::entriesOf(board), entries) << "night " << night;
    EXPECT_EQ(fault::entriesOf(users), (std::set<std::string>{"data", "swap"})) << "night " << night;
  }
  swapper.request_stop();
  swapper.join();
  EXPECT_GT(swaps, 0);
  // Both ways were met, or the swap raced nothing.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(readFile(secret / "USERS.DAT"), exampleUsers() + exampleUsers());
}

// --- A link to a file another process has open -------------------------------------

// The bulletin a link to a descriptor the run was handed: not one of the
// standard streams, which the same-file guard knows, but a file of the
// shell's own that the run would otherwise write into.
TEST(DescriptorLink, IsRefusedAndTheFileItLeadsToKeepsEveryByte) {
  RunDirectory dir;
  const fs::path board = dir / "board";
  fs::create_directories(board);
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "USERS.DAT", exampleUsers());
  const fs::path kept = dir / "kept.txt";
  const std::string text = "the shell's own file\n";
  writeFile(kept, text);
  backdate(kept);
  const Stamp before = stampOf(kept);
  fs::create_symlink("/proc/self/fd/5", board / "EDIT.BBS");
  const std::set<std::string> entries = fault::entriesOf(board);

  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int file = ::open(kept.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(null, 0);
  ASSERT_GE(file, 0);
  ChildOptions run = zelvikRun(board, {});
  run.handedOver = {null, null, file};  // 3, 4 and 5
  const RunResult result = runChild(run);
  ::close(file);
  ::close(null);
  EXPECT_EQ(result.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(result.errors,
            "zelvik: EDIT.BBS: leads through /proc to a file a process has open, which the run does not "
            "follow\n" +
                remedy::kUnwritableBulletin);
  EXPECT_EQ(result.status, 75);
  EXPECT_TRUE(stampOf(kept) == before) << "the file the link leads to changed";
  EXPECT_EQ(fs::read_symlink(board / "EDIT.BBS"), "/proc/self/fd/5");
  EXPECT_EQ(fault::entriesOf(board), entries);
  EXPECT_EQ(fault::entriesOf(dir.path()), (std::set<std::string>{"board", "kept.txt"}));
}

}  // namespace
