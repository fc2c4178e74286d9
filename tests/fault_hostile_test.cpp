// Whole runs on a system that gets in the way: a board in a container's
// overlay, a sync tool's watch and a file server's leases on the board's
// files, links that loop or lead nowhere, a network mount that has died, a
// current directory that cannot be reached or is reached through a link.
// The tests set up the system only; the user file and ZELVIK.CFG must come
// out of every run byte for byte and stamp for stamp as they went in.
// docs/fault-matrix.md ("A hostile system") lists which test shows what.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "fault_helper.h"
#include "hostile_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"

namespace {

using hostile::HostileRun;
using hostile::Launch;
using hostile::runHostile;

// The stamps of the board's two inputs, taken after backdating them.
struct InputStamps {
  Stamp config;
  Stamp users;
};

InputStamps stampInputs(const fs::path& board) {
  backdate(board / "ZELVIK.CFG");
  backdate(board / "USERS.DAT");
  return {stampOf(board / "ZELVIK.CFG"), stampOf(board / "USERS.DAT")};
}

void expectInputsUnchanged(const fs::path& board, const InputStamps& before, const std::string& what) {
  EXPECT_TRUE(stampOf(board / "ZELVIK.CFG") == before.config) << what << ": ZELVIK.CFG changed";
  EXPECT_TRUE(stampOf(board / "USERS.DAT") == before.users) << what << ": USERS.DAT changed";
}

void expectComplete(const HostileRun& run, const std::string& what) {
  EXPECT_EQ(run.output, bannerText()) << what;
  EXPECT_EQ(run.errors, "") << what;
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_TRUE(run.ended) << what << ": the run had to be killed";
}

std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// --- Inputs opened for reading ------------------------------------------------

// A container's root: the board in the image's lower layer, changes going to
// an upper layer with room for 1 MiB only.  Opening the 4 MiB user file for
// writing would copy it up whole, which cannot fit.
TEST(InputsOnlyRead, ABoardInAnOverlayWithLessRoomThanTheUserFileIsCountedWithoutACopyUp) {
  REQUIRE_ROOT();
  RunDirectory dir;
  const fs::path lower = dir / "lower";
  fs::create_directory(lower);
  writeFile(lower / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(lower / "USERS.DAT", hostile::exampleUsers(40));
  ASSERT_GT(fs::file_size(lower / "USERS.DAT"), 4'000'000u);
  const InputStamps before = stampInputs(lower);
  const TestMount room = TestMount::tmpfs(dir / "room", "size=1m");
  if (!room.mounted()) GTEST_SKIP() << room.error();
  const TestMount board =
      TestMount::overlay(dir / "board", lower, dir / "room" / "upper", dir / "room" / "work");
  if (!board.mounted()) GTEST_SKIP() << board.error();

  const HostileRun run = runHostile(dir / "board");
  expectComplete(run, "overlay");
  EXPECT_EQ(readFile(dir / "board" / "EDIT.BBS"), hostile::exampleBulletin(40));
  EXPECT_FALSE(fs::exists(dir / "room" / "upper" / "USERS.DAT")) << "the user file was copied up";
  EXPECT_FALSE(fs::exists(dir / "room" / "upper" / "ZELVIK.CFG")) << "ZELVIK.CFG was copied up";
  expectInputsUnchanged(lower, before, "overlay");
}

std::string eventNames(std::uint32_t mask) {
  const struct {
    std::uint32_t bit;
    const char* name;
  } kNames[] = {{IN_ACCESS, "IN_ACCESS"},
                {IN_MODIFY, "IN_MODIFY"},
                {IN_ATTRIB, "IN_ATTRIB"},
                {IN_CLOSE_WRITE, "IN_CLOSE_WRITE"},
                {IN_CLOSE_NOWRITE, "IN_CLOSE_NOWRITE"},
                {IN_OPEN, "IN_OPEN"},
                {IN_MOVE_SELF, "IN_MOVE_SELF"},
                {IN_DELETE_SELF, "IN_DELETE_SELF"}};
  std::string names;
  for (const auto& n : kNames) {
    if ((mask & n.bit) != 0) names += std::string(names.empty() ? "" : " ") + n.name;
  }
  return names.empty() ? "none" : names;
}

// A sync tool or a systemd path unit watches the board's files: a run must
// give it nothing to act on.
TEST(InputsOnlyRead, AWatchOnTheInputsSeesThemReadButNeverWritten) {
  RunDirectory dir;
  hostile::exampleBoard(dir.path());
  const InputStamps before = stampInputs(dir.path());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  const int config = ::inotify_add_watch(watch, (dir / "ZELVIK.CFG").c_str(), IN_ALL_EVENTS);
  const int users = ::inotify_add_watch(watch, (dir / "USERS.DAT").c_str(), IN_ALL_EVENTS);
  ASSERT_GE(config, 0) << std::strerror(errno);
  ASSERT_GE(users, 0) << std::strerror(errno);

  const HostileRun run = runHostile(dir.path());
  std::uint32_t seen[2] = {0, 0};
  alignas(inotify_event) char buffer[4096];
  for (ssize_t count; (count = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < count;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      seen[event->wd == users ? 1 : 0] |= event->mask;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);

  expectComplete(run, "watched");
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin());
  const std::uint32_t kWrites = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
  const char* kFiles[2] = {"ZELVIK.CFG", "USERS.DAT"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(seen[i] & IN_CLOSE_NOWRITE, 0u)
        << kFiles[i] << ": the watch saw no read (events: " << eventNames(seen[i]) << ")";
    EXPECT_EQ(seen[i] & kWrites, 0u) << kFiles[i] << ": " << eventNames(seen[i] & kWrites);
  }
  expectInputsUnchanged(dir.path(), before, "watched");
}

// A file server (Samba's oplocks, NFS delegations) holds a read lease on
// the board's inputs: an open for writing would break it.
TEST(InputsOnlyRead, AReadLeaseOnAnInputIsNotBroken) {
  for (const char* file : {"USERS.DAT", "ZELVIK.CFG"}) {
    RunDirectory dir;
    hostile::exampleBoard(dir.path());
    const InputStamps before = stampInputs(dir.path());
    hostile::LeaseHolder lease(dir / file, F_RDLCK, false);
    if (!lease.holding()) GTEST_SKIP() << lease.error();
    const HostileRun run = runHostile(dir.path());
    const bool broken = lease.finish();
    expectComplete(run, file);
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << file;
    EXPECT_FALSE(broken) << file << ": the run broke the read lease";
    expectInputsUnchanged(dir.path(), before, file);
  }
}

// --- Leases are waited for ------------------------------------------------------

// A write lease held by a process that gives it up 200 ms after it is told
// of the break: the open waits for it, as a plain open does.
TEST(LeasesWaitedFor, AWriteLeaseGivenUpAfterItsBreakIsWaitedFor) {
  const struct {
    const char* file;
    bool mustBreak;  // the run must open this file; the bulletin may be replaced by a rename instead
  } kCases[] = {{"EDIT.BBS", false}, {"ZELVIK.CFG", true}, {"USERS.DAT", true}};
  for (const auto& c : kCases) {
    RunDirectory dir;
    hostile::exampleBoard(dir.path());
    writeFile(dir / "EDIT.BBS", oldBulletin());
    const InputStamps before = stampInputs(dir.path());
    hostile::LeaseHolder lease(dir / c.file, F_WRLCK, true);
    if (!lease.holding()) GTEST_SKIP() << lease.error();
    const HostileRun run = runHostile(dir.path());
    const bool broken = lease.finish();
    expectComplete(run, c.file);
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << c.file;
    if (c.mustBreak) {
      EXPECT_TRUE(broken) << c.file << ": read without the lease being broken";
    }
    expectInputsUnchanged(dir.path(), before, c.file);
  }
}

// Waiting in the open must not make a FIFO without a reader wait for one.
TEST(LeasesWaitedFor, AFifoBulletinWithoutAReaderStillEndsAtOnce) {
  RunDirectory dir;
  hostile::exampleBoard(dir.path());
  ASSERT_EQ(::mkfifo((dir / "EDIT.BBS").c_str(), 0644), 0) << std::strerror(errno);
  const InputStamps before = stampInputs(dir.path());
  const HostileRun run = runHostile(dir.path());
  EXPECT_TRUE(run.ended) << "the run waited for a reader";
  EXPECT_EQ(run.output, failureOutput("Device unavailable", "01BA"));
  EXPECT_EQ(run.errors,
            std::string("zelvik: EDIT.BBS: ") + std::strerror(ENXIO) + "\n" + remedy::kDeviceUnavailable);
  EXPECT_EQ(run.status, 68);
  expectInputsUnchanged(dir.path(), before, "FIFO");
}

// --- Fitting words ------------------------------------------------------------------

struct LinkCase {
  const char* what;
  const char* link;
  const char* target;
  std::string offset;
  int reason;  // the errno whose words the detail line gives
  std::string remedy;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.what; }

class BrokenLink : public ::testing::TestWithParam<LinkCase> {};

// A link that loops or leads into a directory that is not there names no
// file that could be opened or made: the path is not found.
TEST_P(BrokenLink, IsPathNotFoundAndNothingIsMade) {
  const LinkCase& c = GetParam();
  RunDirectory dir;
  hostile::exampleBoard(dir.path());
  writeFile(dir / "EDIT.BBS", oldBulletin());
  fs::remove(dir / c.link);
  fs::create_symlink(c.target, dir / c.link);
  const Stamp config = stampOf(dir / "ZELVIK.CFG");
  const Stamp users = stampOf(dir / "USERS.DAT");
  const Stamp bulletin = stampOf(dir / "EDIT.BBS");
  const std::set<std::string> names = namesIn(dir.path());

  const HostileRun run = runHostile(dir.path());
  EXPECT_EQ(run.output, failureOutput("Path not found", c.offset)) << c.what;
  EXPECT_EQ(run.errors, std::string("zelvik: ") + c.link + ": " + std::strerror(c.reason) + "\n" + c.remedy)
      << c.what;
  EXPECT_EQ(run.status, 76) << c.what;
  EXPECT_EQ(namesIn(dir.path()), names) << c.what << ": a file was made or removed";
  EXPECT_EQ(fs::read_symlink(dir / c.link), fs::path(c.target)) << c.what;
  EXPECT_TRUE(stampOf(dir / "ZELVIK.CFG") == config) << c.what;
  EXPECT_TRUE(stampOf(dir / "USERS.DAT") == users) << c.what;
  EXPECT_TRUE(stampOf(dir / "EDIT.BBS") == bulletin) << c.what;
}

const LinkCase kBrokenLinks[] = {
    {"the bulletin a link to itself", "EDIT.BBS", "EDIT.BBS", "01BA", ELOOP, remedy::kBulletinDirectory},
    {"ZELVIK.CFG a link to itself", "ZELVIK.CFG", "ZELVIK.CFG", "0041", ELOOP,
     remedy::kConfigurationNotThere},
    {"the user file a link to itself", "USERS.DAT", "USERS.DAT", "00C8", ELOOP, remedy::kUserFileDirectory},
    {"the bulletin a link into a missing directory", "EDIT.BBS", "nodir/X.BBS", "01BA", ENOENT,
     remedy::kBulletinDirectory},
    {"the user file a link into a missing directory", "USERS.DAT", "nodir/USERS.DAT", "00C8", ENOENT,
     remedy::kUserFileDirectory},
};

INSTANTIATE_TEST_SUITE_P(Links, BrokenLink, ::testing::ValuesIn(kBrokenLinks));

// strace in front of the run, making every open of `name` in `directory`
// fail with `error`, as every open does on a network or FUSE mount whose
// server has gone.  strace matches the name as the call gives it, so both
// the name and the full name are given.
std::vector<std::string> failEveryOpenOf(const fs::path& directory, const std::string& name,
                                         const std::string& error) {
  return {strace(),
          "-f",
          "--quiet=all",
          "-o",
          "/dev/null",
          "-P",
          name,
          "-P",
          (directory / name).string(),
          "-e",
          "trace=openat",
          "-e",
          "inject=openat:error=" + error};
}

TEST(FittingWords, ADeadMountAtAnOpenIsADeviceIOError) {
  REQUIRE_STRACE();
  const struct {
    const char* name;
    int number;
  } kErrors[] = {{"ESTALE", ESTALE}, {"ENOTCONN", ENOTCONN}, {"ETIMEDOUT", ETIMEDOUT}, {"EIO", EIO}};
  const struct {
    const char* file;
    std::string offset;
  } kFiles[] = {{"ZELVIK.CFG", "0041"}, {"USERS.DAT", "00C8"}, {"EDIT.BBS", "01BA"}};
  for (const auto& file : kFiles) {
    for (const auto& error : kErrors) {
      const std::string what = std::string(file.file) + " with " + error.name;
      RunDirectory dir;
      hostile::exampleBoard(dir.path());
      writeFile(dir / "EDIT.BBS", oldBulletin());
      const InputStamps before = stampInputs(dir.path());
      backdate(dir / "EDIT.BBS");
      const Stamp bulletin = stampOf(dir / "EDIT.BBS");
      const HostileRun run =
          runHostile(dir.path(), Launch{failEveryOpenOf(dir.path(), file.file, error.name), {}});
      EXPECT_EQ(run.output, failureOutput("Device I/O error", file.offset)) << what;
      EXPECT_EQ(run.errors, std::string("zelvik: ") + file.file + ": " + std::strerror(error.number) + "\n" +
                                remedy::kDeviceIo)
          << what;
      EXPECT_EQ(run.status, 57) << what;
      EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"})) << what;
      EXPECT_TRUE(stampOf(dir / "EDIT.BBS") == bulletin) << what << ": the old bulletin changed";
      expectInputsUnchanged(dir.path(), before, what);
    }
  }
}

// getcwd fails as it does in a directory removed under the run, or one
// outside a chroot: with no PWD to go by, a relative name cannot be made
// whole.  A name too long for getcwd (ERANGE, as the C library gives it in
// DeepDirectory's directory) keeps its own words.
TEST(FittingWords, ACurrentDirectoryThatCannotBeReachedSaysSo) {
  REQUIRE_STRACE();
  RunDirectory data;
  const std::string unreachable =
      std::string("cannot be named in full: the current directory cannot be reached (") +
      std::strerror(ENOENT) + ")";
  const std::string tooLong = "cannot be named in full: the current directory's name is too long";
  const struct {
    const char* error;
    std::string prefix;  // line 2: relative, or data's full name
    std::string base;
    const char* name;  // the file the detail line names
    std::string offset;
    std::string words;
  } kCases[] = {
      {"ENOENT", "", "EDIT", "USERS.DAT", "00B2", unreachable},
      {"ENOENT", data.path().string() + "/", "EDIT", "EDIT.BBS", "01A4", unreachable},
      {"ERANGE", "", "EDIT", "USERS.DAT", "00B2", tooLong},
  };
  writeFile(data / "USERS.DAT", exampleUsers());
  for (const auto& c : kCases) {
    const std::string what = std::string(c.name) + " with " + c.error;
    RunDirectory dir;
    hostile::exampleBoard(dir.path());
    writeFile(dir / "ZELVIK.CFG", config(c.prefix, c.base));
    const InputStamps before = stampInputs(dir.path());
    const Launch launch{{strace(), "-f", "--quiet=all", "-o", "/dev/null", "-e", "trace=getcwd", "-e",
                         std::string("inject=getcwd:error=") + c.error},
                        std::nullopt};
    const HostileRun run = runHostile(dir.path(), launch);
    EXPECT_EQ(run.output, failureOutput("Bad file name", c.offset)) << what;
    EXPECT_EQ(run.errors, std::string("zelvik: ") + c.name + ": " + c.words + "\n" +
                              (c.offset == "00B2" ? remedy::kUserFileName : remedy::kBulletinName))
        << what;
    EXPECT_EQ(run.status, 64) << what;
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"USERS.DAT", "ZELVIK.CFG"})) << what;
    expectInputsUnchanged(dir.path(), before, what);
  }
}

// --- The logical current directory --------------------------------------------

// The board lies more than 129 characters deep, and the sysop reaches it
// through a short link, as `cd /srv/bbs` does for a link to a longer path.
TEST(LogicalDirectory, ABoardReachedThroughAShortLinkIsNamedAsTheShellNamesIt) {
  RunDirectory dir;
  const fs::path board = dir / std::string(60, 'p') / std::string(60, 'q') / "board";
  fs::create_directories(board);
  hostile::exampleBoard(board);
  ASSERT_GT((board / "USERS.DAT").string().size(), 129u);
  fs::create_directory_symlink(board, dir / "bbs");
  fs::create_directory_symlink(board, dir / "also");
  // A long name for a short way: the same directory through a link whose
  // own name is past the bound.
  const fs::path longWay = dir / std::string(130, 'l');
  fs::create_directory(dir / "short");
  fs::create_directory_symlink(dir / "short", longWay);
  writeFile(dir / "short" / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "short" / "USERS.DAT", exampleUsers());

  const std::string tooLong =
      "is too long: a name may have 129 characters with the current directory in front";
  const struct {
    const char* what;
    fs::path enter;  // where the run starts, as named
    std::optional<std::string> pwd;
    fs::path board;  // where the files are
    bool completes;
  } kCases[] = {
      {"PWD the short link", dir / "bbs", (dir / "bbs").string(), board, true},
      {"PWD another link to the same directory", dir / "bbs", (dir / "also").string(), board, true},
      {"no PWD", dir / "bbs", std::nullopt, board, false},
      {"PWD another directory", dir / "bbs", dir.path().string(), board, false},
      {"PWD a directory that is not there", dir / "bbs", (dir / "gone").string(), board, false},
      {"PWD a relative name", dir / "bbs", std::string("bbs"), board, false},
      {"PWD a long name of a short directory", longWay, longWay.string(), dir / "short", false},
  };
  for (const auto& c : kCases) {
    fs::remove(c.board / "EDIT.BBS");
    const InputStamps before = stampInputs(c.board);
    const HostileRun run = runHostile(c.enter, Launch{{}, c.pwd});
    if (c.completes) {
      expectComplete(run, c.what);
      EXPECT_EQ(readFile(c.board / "EDIT.BBS"), exampleBulletin()) << c.what;
    } else {
      EXPECT_EQ(run.output, failureOutput("Bad file name", "00B2")) << c.what;
      EXPECT_EQ(run.errors, "zelvik: USERS.DAT: " + tooLong + "\n" + remedy::kUserFileName) << c.what;
      EXPECT_EQ(run.status, 64) << c.what;
      EXPECT_FALSE(fs::exists(c.board / "EDIT.BBS")) << c.what;
    }
    expectInputsUnchanged(c.board, before, c.what);
  }
}

}  // namespace
