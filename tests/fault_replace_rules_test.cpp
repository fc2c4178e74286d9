// The rules of the one-step replacement of the bulletin, each shown by a
// whole run in a board of the test's own: the kernel follows the names, so
// its rules for links hold; a new file fails as an error of its own and is
// never a reason to write in place, but for the causes of one list; a
// leftover is reused and nothing else in the directory is looked at; the
// old file's attributes come along; the same-file guard decides by identity
// where identity holds.  docs/fault-matrix.md lists which test shows which
// case ("Replacing the bulletin").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <sstream>

#include "child_process.h"
#include "fault_helper.h"
#include "mount_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"
#include "strace_log.h"

namespace {

const std::set<std::string> kBoardFiles = {"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"};

// The hidden name of the new bulletin beside EDIT.BBS, which a killed run
// leaves and the next one reuses.
const std::string kNewFileName = ".zelvik-EDIT.BBS";

// The example board with an old bulletin of 1,024 bytes.
fs::path exampleBoard(const fs::path& where) {
  fs::create_directories(where);
  writeFile(where / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(where / "USERS.DAT", exampleUsers());
  writeFile(where / "EDIT.BBS", oldBulletin());
  return where;
}

// zelvik in `board` behind the programs of `front` (strace ... --, unshare
// ...), its output and errors in files beside the board.
ChildOptions behind(const fs::path& board, const std::vector<std::string>& front,
                    void (*beforeExec)() = nullptr) {
  ChildOptions run = zelvikRun(board, {{}, beforeExec});
  run.command.insert(run.command.begin(), front.begin(), front.end());
  run.output = toFile(board.string() + ".out");
  run.errors = toFile(board.string() + ".err");
  return run;
}

RunResult runBehind(const fs::path& board, const std::vector<std::string>& front,
                    void (*beforeExec)() = nullptr) {
  RunResult run = runChild(behind(board, front, beforeExec));
  run.output = readFile(board.string() + ".out");
  run.errors = readFile(board.string() + ".err");
  return run;
}

// strace in front of a run, answering every call of `calls` with `how`
// ("error=EXDEV"), logging nothing.
std::vector<std::string> answering(const std::string& calls, const std::string& how) {
  return {
      strace(), "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + calls, "-e", "inject=" + calls + ":" + how,
      "--"};
}

void expectOldBulletinUntouched(const fs::path& board, ino_t inode, const std::string& what) {
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), oldBulletin())) << what;
  EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_ino, inode) << what << ": EDIT.BBS is another file";
}

// --- The directory is never read -------------------------------------------------

// What the run opens, in order: the first name each open call is given.
std::vector<std::string> namesOpened(const std::string& log) {
  std::vector<std::string> names;
  for (const TracedCall& call : tracedCalls(log)) {
    const std::size_t quote = call.arguments.find('"');
    if (call.name.find("open") == std::string::npos || quote == std::string::npos) continue;
    names.push_back(call.arguments.substr(quote + 1, call.arguments.find('"', quote + 1) - quote - 1));
  }
  return names;
}

// A board's file area beside the bulletin costs the run nothing: the run
// reads no directory and opens nothing in it but the board's files and its
// own new file, whatever lies there, also files that look like a run's.
TEST(NewFile, IsMadeUnderOneHiddenNameAndNothingElseInTheDirectoryIsRead) {
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  for (const char* other : {"FILES.BBS", ".zelvik-1-00000000", ".zelvik-OTHER.BBS", "a.zip"}) {
    writeFile(board / other, "a file of the board's\r\n");
  }
  const std::set<std::string> before = fault::entriesOf(board);
  const fs::path log = dir / "calls.log";
  const RunResult run = runBehind(
      board, {strace(), "-f", "-qq", "-o", log.string(), "-e", "trace=%file,getdents,getdents64", "--"});
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::entriesOf(board), before);
  for (const char* other : {"FILES.BBS", ".zelvik-1-00000000", ".zelvik-OTHER.BBS", "a.zip"}) {
    EXPECT_EQ(readFile(board / other), "a file of the board's\r\n") << other;
  }
  const std::string calls = readFile(log);
  EXPECT_EQ(calls.find("getdents"), std::string::npos) << "the run read a directory:\n" << calls;
  for (const std::string& name : namesOpened(calls)) {
    const std::string last = fs::path(name).filename().string();
    EXPECT_TRUE(last != "FILES.BBS" && last != "a.zip" && !last.starts_with(".zelvik-1") &&
                last != ".zelvik-OTHER.BBS")
        << "the run opened " << name;
  }
  EXPECT_NE(calls.find(kNewFileName), std::string::npos) << "no new file of the fixed name:\n" << calls;
}

// After the rename, the directory that now holds the new name is flushed
// too, so that the replacement itself survives a crash of the system.
TEST(NewFile, IsRenamedOverTheOldOneAndThenItsDirectoryIsFlushed) {
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  const fs::path log = dir / "calls.log";
  const RunResult run = runBehind(board, {strace(), "-f", "-qq", "-y", "-o", log.string(), "-e",
                                          "trace=rename,renameat,renameat2,fsync,fdatasync", "--"});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  std::vector<std::string> calls;
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    // Without strace's padding before " = ".
    std::string line = call.line.substr(call.line.find(call.name + "("));
    const std::size_t padded = line.find("  ");
    if (padded != std::string::npos) line.erase(padded, line.find_first_not_of(' ', padded) - padded - 1);
    calls.push_back(line);
  }
  const auto renamed = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
    return call.starts_with("rename") && call.find("EDIT.BBS\"") != std::string::npos &&
           call.ends_with("= 0");
  });
  ASSERT_NE(renamed, calls.end()) << "no rename onto EDIT.BBS";
  ASSERT_NE(renamed, calls.begin());
  // The new file, under its name, or as the file made without one that got
  // it (its descriptor still names it so).
  EXPECT_TRUE(std::prev(renamed)->starts_with("fsync(") &&
              (std::prev(renamed)->find(kNewFileName + ">") != std::string::npos ||
               std::prev(renamed)->find("<" + board.string() + "/#") != std::string::npos))
      << "the new file is not flushed right before its rename: " << *std::prev(renamed);
  ASSERT_NE(std::next(renamed), calls.end()) << "nothing after the rename";
  const std::string& after = *std::next(renamed);
  EXPECT_TRUE(after.starts_with("fsync(") && after.ends_with("<" + board.string() + ">) = 0"))
      << "the directory is not flushed after the rename: " << after;
}

// --- Leftovers ----------------------------------------------------------------------

// Files that a clean-up which guessed from names would have taken: each
// stays, byte for byte, as another user's, another name's, or a live
// process's file.
TEST(NewFile, LeavesEveryFileThatIsNotItsOwnAlone) {
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  writeFile(dir / "elsewhere", "a file elsewhere\r\n");
  // A process number no process has now.
  pid_t gone = 4'000'000;
  while (::kill(gone, 0) == 0 || errno != ESRCH) --gone;
  const std::string dead = std::to_string(gone);
  const std::vector<std::string> planted = {
      ".zelvik-" + dead + "-1a2b3c4d", ".zelvik-+" + dead + "-1a2b3c4d", ".zelvik- " + dead + "-1a2b3c4d",
      ".zelvik-" + std::to_string((1LL << 32) + gone) + "-1a2b3c4d", ".zelvik-" + dead + "-held"};
  for (const std::string& name : planted) writeFile(board / name, name + "\r\n");
  const fs::path linked = board / (".zelvik-" + dead + "-0000beef");
  fs::create_hard_link(dir / "elsewhere", linked);
  ASSERT_EQ(::mkfifo((board / (".zelvik-" + dead + "-fifo")).c_str(), 0644), 0);
  if (fault::runningAsRoot()) {
    writeFile(board / (".zelvik-" + dead + "-nobody"), "nobody's\r\n");
    ASSERT_EQ(::chown((board / (".zelvik-" + dead + "-nobody")).c_str(), fault::kNobody, fault::kNobody), 0);
  }
  // Held open by a live process, the test, without a lock.
  const int held = ::open((board / (".zelvik-" + dead + "-held")).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::set<std::string> before = fault::entriesOf(board);

  const RunResult run = runZelvik(board);
  ::close(held);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::entriesOf(board), before);
  for (const std::string& name : planted) EXPECT_EQ(readFile(board / name), name + "\r\n") << name;
  EXPECT_EQ(readFile(linked), "a file elsewhere\r\n");
  EXPECT_EQ(fault::statOf(linked).st_nlink, 2u);
}

// Whether `board` holds a file whose name starts with ".zelvik-".
bool holdsARunsFile(const fs::path& board) {
  for (const std::string& name : fault::entriesOf(board)) {
    if (name.starts_with(".zelvik-")) return true;
  }
  return false;
}

// Inside a PID namespace every run is process 1, which is always alive: the
// next run still takes a killed run's new file, by its lock.
TEST(NewFile, OfARunKilledInsideAPidNamespaceIsTakenByTheNextRunThere) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to make a PID namespace";
  REQUIRE_STRACE();
  const fs::path unshare = programInPath("unshare");
  if (unshare.empty()) GTEST_SKIP() << "needs unshare to make a PID namespace";
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  const std::vector<std::string> asProcessOne = {unshare.string(), "--pid", "--fork", "--"};
  std::vector<std::string> killed = answering("fsync,fdatasync", "signal=KILL:when=1");
  killed.insert(killed.end(), asProcessOne.begin(), asProcessOne.end());
  static_cast<void>(runBehind(board, killed));
  ASSERT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), oldBulletin()));
  ASSERT_TRUE(holdsARunsFile(board)) << "the killed run left no new file to take";

  const RunResult next = runBehind(board, asProcessOne);
  EXPECT_EQ(next.output, bannerText());
  EXPECT_EQ(next.errors, "");
  EXPECT_EQ(next.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// --- The new file's own failures are errors -------------------------------------------

struct RefusedNewFileCase {
  const char* what;
  const char* calls;
  const char* how;
  std::string message;
  std::string errors;
  int status;
  std::string remedy;
};

void PrintTo(const RefusedNewFileCase& c, std::ostream* out) { *out << c.what; }

class RefusedNewFile : public ::testing::TestWithParam<RefusedNewFileCase> {};

// A new file that cannot be locked or given its mode is no reason to cut
// the old bulletin and write it where it is: the run fails with the old
// bulletin whole and leaves nothing.
TEST_P(RefusedNewFile, FailsTheRunAndLeavesTheOldBulletinWhole) {
  const RefusedNewFileCase& c = GetParam();
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  const ino_t before = fault::statOf(board / "EDIT.BBS").st_ino;
  const RunResult run = runBehind(board, answering(c.calls, c.how));
  EXPECT_EQ(run.output, failureOutput(c.message, "01D6")) << c.what;
  EXPECT_EQ(run.errors, "zelvik: EDIT.BBS: " + c.errors + "\n" + c.remedy) << c.what;
  EXPECT_EQ(run.status, c.status) << c.what;
  expectOldBulletinUntouched(board, before, c.what);
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << c.what;
}

const RefusedNewFileCase kRefusedNewFiles[] = {
    // A file system without locks (NFS without its lock manager) is a lock
    // violation, which the status table explains as such.
    {"no lock on the new file", "flock", "error=ENOLCK", "Permission denied", "No locks available", 70,
     remedy::kPermissionDenied},
    {"no mode for the new file", "fchmod", "error=EIO", "Device I/O error", "Input/output error", 57,
     remedy::kDeviceIo},
};

INSTANTIATE_TEST_SUITE_P(Runs, RefusedNewFile, ::testing::ValuesIn(kRefusedNewFiles));

// A disk with neither an inode nor a block left: the old bulletin stays as
// it was, and the run says why.
TEST(NewFile, OnADiskWithoutInodesOrBlocksLeavesTheOldBulletinWhole) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount a tmpfs";
  RunDirectory dir;
  const TestMount mount = TestMount::tmpfs(dir / "full", "size=16k,nr_inodes=8");
  if (!mount.mounted()) GTEST_SKIP() << mount.error();
  writeFile(dir / "full" / "EDIT.BBS", oldBulletin());
  ASSERT_TRUE(fault::useUpInodes(dir / "full"));
  ASSERT_TRUE(fault::useUpSpace(dir / "full" / "filler-0"));
  writeFile(dir / "ZELVIK.CFG", config("", "full/EDIT"));
  writeFile(dir / "USERS.DAT", exampleUsers());
  const std::set<std::string> before = fault::entriesOf(dir / "full");
  const ino_t inode = fault::statOf(dir / "full" / "EDIT.BBS").st_ino;
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Too many files", "01D6"));
  EXPECT_EQ(run.errors, "zelvik: full/EDIT.BBS: No space left on device\n" + remedy::kNoEntry);
  EXPECT_EQ(run.status, 67);
  expectOldBulletinUntouched(dir / "full", inode, "a full disk");
  EXPECT_EQ(fault::entriesOf(dir / "full"), before);
}

// The names in `directory` that arrive (are created or moved in) from now
// on, waited for as events.
class Arrivals {
 public:
  explicit Arrivals(const fs::path& directory) : watch_(::inotify_init1(IN_CLOEXEC)) {
    ::inotify_add_watch(watch_, directory.c_str(), IN_CREATE);
  }
  ~Arrivals() { ::close(watch_); }
  Arrivals(const Arrivals&) = delete;
  Arrivals& operator=(const Arrivals&) = delete;

  // Waits for a name that starts with `start`; false after a minute without.
  bool waitFor(const std::string& start) {
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch_, POLLIN, 0};
    while (::poll(&ready, 1, 60'000) == 1) {
      const ssize_t count = ::read(watch_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).starts_with(start)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  int watch_;
};

// The how-manyth openat of a run in `board` makes a file without a name
// (O_TMPFILE), as a traced run shows; 0 when none does.
int unnamedFileOpen(const fs::path& board) {
  const fs::path log = board.string() + ".opens";
  static_cast<void>(
      runBehind(board, {strace(), "-f", "-qq", "-o", log.string(), "-e", "trace=openat", "--"}));
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    if (call.arguments.find("O_TMPFILE") != std::string::npos) return call.nth;
  }
  return 0;
}

// A board without a bulletin on a file system without locks, and a hard
// link to USERS.DAT put in the bulletin's place while the run tries to lock
// its new file: the run makes no bulletin by name, so USERS.DAT keeps every
// byte.
TEST(NewFile, ThatCannotBeLockedMakesNoBulletinByNameOverALinkToTheUserFile) {
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  fs::remove(board / "EDIT.BBS");
  // On a file system that makes no file without a name, so that the new
  // file has one from the start, and its arrival shows.
  const int unnamed = unnamedFileOpen(board);
  fs::remove(board / "EDIT.BBS");
  std::vector<std::string> front = {strace(),
                                    "-f",
                                    "-qq",
                                    "-o",
                                    "/dev/null",
                                    "-e",
                                    "trace=flock,openat",
                                    "-e",
                                    "inject=flock:error=ENOLCK:delay_enter=3000000"};
  if (unnamed > 0)
    front.insert(front.end(), {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed)});
  front.push_back("--");
  Arrivals arrivals(board);
  // The lock is held back long enough for the link to be made once the new
  // file is seen; the link is made on that event, not after a time.
  ChildProcess child(behind(board, front));
  ASSERT_TRUE(arrivals.waitFor(".zelvik-")) << "no new file was made";
  fs::create_hard_link(board / "USERS.DAT", board / "EDIT.BBS");
  const int status = child.finish().status;
  EXPECT_EQ(readFile(board.string() + ".out"), failureOutput("Permission denied", "01D6"));
  EXPECT_EQ(readFile(board.string() + ".err"),
            "zelvik: EDIT.BBS: No locks available\n" + remedy::kPermissionDenied);
  EXPECT_EQ(status, 70);
  EXPECT_TRUE(fault::holds(readFile(board / "USERS.DAT"), exampleUsers()));
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// --- Where a step is not offered ---------------------------------------------------------

struct MissingStepCase {
  const char* what;
  const char* calls;
  const char* how;
  bool inPlace;          // written where it is; else replaced
  bool missing = false;  // no bulletin yet: it is made where no rename is offered
};

void PrintTo(const MissingStepCase& c, std::ostream* out) { *out << c.what; }

class MissingStep : public ::testing::TestWithParam<MissingStepCase> {};

// A file system without a flush for files is written without it, as the
// directory flush already is; one without a rename gets the new bulletin
// written in place.  Either way the run completes, as the board always did.
TEST_P(MissingStep, IsDoneWithoutAndTheRunCompletes) {
  const MissingStepCase& c = GetParam();
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  if (c.missing) fs::remove(board / "EDIT.BBS");
  const ino_t before = c.missing ? 0 : fault::statOf(board / "EDIT.BBS").st_ino;
  const RunResult run = runBehind(board, answering(c.calls, c.how));
  EXPECT_EQ(run.output, bannerText()) << c.what;
  EXPECT_EQ(run.errors, "") << c.what;
  EXPECT_EQ(run.status, 0) << c.what;
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin())) << c.what;
  if (!c.missing) {
    EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_ino == before, c.inPlace) << c.what;
  }
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << c.what;
}

const MissingStepCase kMissingSteps[] = {
    {"no flush (EINVAL)", "fsync,fdatasync", "error=EINVAL", false},
    {"no flush (EOPNOTSUPP)", "fsync,fdatasync", "error=EOPNOTSUPP", false},
    {"no rename (EXDEV)", "rename,renameat,renameat2", "error=EXDEV", true},
    {"no rename (ENOSYS)", "rename,renameat,renameat2", "error=ENOSYS", true},
    {"no rename (EINVAL)", "rename,renameat,renameat2", "error=EINVAL", true},
    {"no rename (ENOSYS), no bulletin yet", "rename,renameat,renameat2", "error=ENOSYS", true, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, MissingStep, ::testing::ValuesIn(kMissingSteps));

// --- Attributes --------------------------------------------------------------------------

// An access ACL in the system's own form: the owner rw-, the user nobody r--,
// the group r--, the mask r--, others nothing.
std::string nobodyMayReadAcl() {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 4, fault::kNobody}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

std::string attributeOf(const fs::path& path, const char* name) {
  std::array<char, 1024> value{};
  const ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
  return length < 0 ? "(none: " + std::string(std::strerror(errno)) + ")"
                    : std::string(value.data(), static_cast<std::size_t>(length));
}

// The board's daemon reads the bulletin through an ACL, and a tool of the
// board's keeps a note in an extended attribute: both outlast the run, on
// the new file or, where they cannot be given to one, on the old file
// written in place.
TEST(KeptAcl, AndExtendedAttributesOutlastTheRun) {
  for (const bool refused : {false, true}) {
    const char* what = refused ? "attributes refused to the new file" : "attributes given to the new file";
    if (refused && !straceWorks()) GTEST_SKIP() << "needs strace to refuse the attributes";
    RunDirectory dir;
    const fs::path board = exampleBoard(dir / "board");
    const fs::path bulletin = board / "EDIT.BBS";
    const std::string acl = nobodyMayReadAcl();
    if (::setxattr(bulletin.c_str(), "user.board", "seen", 4, 0) != 0 ||
        ::setxattr(bulletin.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
      GTEST_SKIP() << "this file system keeps no ACL or user attribute: " << std::strerror(errno);
    }
    const struct stat before = fault::statOf(bulletin);
    const RunResult run =
        refused ? runBehind(board, answering("fsetxattr", "error=EPERM")) : runBehind(board, {});
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(fault::holds(readFile(bulletin), exampleBulletin())) << what;
    const struct stat after = fault::statOf(bulletin);
    EXPECT_EQ(after.st_ino == before.st_ino, refused) << what;
    EXPECT_EQ(after.st_mode, before.st_mode) << what;
    EXPECT_EQ(attributeOf(bulletin, "user.board"), "seen") << what;
    EXPECT_EQ(attributeOf(bulletin, "system.posix_acl_access"), acl) << what;
    EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << what;
  }
}

// --- The same-file guard ---------------------------------------------------------------

// Sets the modification and access times of both files to one moment.
void sameTimes(const fs::path& a, const fs::path& b) {
  const timespec when[2] = {{1'600'000'000, 123'456'789}, {1'600'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), when, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), when, 0), 0);
}

// On a local file system two files are two files, however alike: a copy of
// ZELVIK.CFG kept by `cp -p`, or an empty bulletin beside an empty log of
// the same moment.
TEST(SameFileGuard, TellsAPlainCopyFromTheFileItself) {
  {
    RunDirectory dir;
    const fs::path board = exampleBoard(dir / "board");
    fs::remove(board / "EDIT.BBS");
    fs::copy_file(board / "ZELVIK.CFG", board / "EDIT.BBS");
    sameTimes(board / "ZELVIK.CFG", board / "EDIT.BBS");
    const RunResult run = runZelvik(board);
    EXPECT_EQ(run.output, bannerText()) << "cp -p ZELVIK.CFG EDIT.BBS";
    EXPECT_EQ(run.errors, "") << "cp -p ZELVIK.CFG EDIT.BBS";
    EXPECT_EQ(run.status, 0) << "cp -p ZELVIK.CFG EDIT.BBS";
    EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
    EXPECT_EQ(readFile(board / "ZELVIK.CFG"), config("", "EDIT"));
  }
  {
    RunDirectory dir;
    const fs::path board = exampleBoard(dir / "board");
    writeFile(board / "EDIT.BBS", "");
    writeFile(board / "err.log", "");
    sameTimes(board / "EDIT.BBS", board / "err.log");
    ChildOptions run = zelvikRun(board, {});
    run.output = appendedTo(dir / "out.log");
    run.errors = appendedTo(board / "err.log");
    const int status = runChild(run).status;
    EXPECT_EQ(readFile(dir / "out.log"), bannerText()) << "2>>err.log";
    EXPECT_EQ(readFile(board / "err.log"), "") << "2>>err.log";
    EXPECT_EQ(status, 0) << "2>>err.log";
    EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  }
}

// The how-manyth call of newfstatat in a run is the one that asks about
// standard output, as a traced run shows; 0 when none does.
int standardOutputQuery(const fs::path& board) {
  const fs::path log = board.string() + ".calls";
  static_cast<void>(
      runBehind(board, {strace(), "-f", "-qq", "-o", log.string(), "-e", "trace=newfstatat", "--"}));
  int found = 0;
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    if (call.arguments.starts_with("1, \"\"")) found = call.nth;
  }
  return found;
}

// Standard output that the system cannot examine might be the bulletin: the
// run refuses rather than take it for another file.
TEST(SameFileGuard, RefusesWhenStandardOutputCannotBeExamined) {
  REQUIRE_STRACE();
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  const int nth = standardOutputQuery(board);
  ASSERT_GT(nth, 0) << "the run never asks about standard output";
  writeFile(board / "EDIT.BBS", oldBulletin());
  const ino_t before = fault::statOf(board / "EDIT.BBS").st_ino;
  const RunResult run = runBehind(board, answering("newfstatat", "error=EIO:when=" + std::to_string(nth)));
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.errors, "zelvik: EDIT.BBS: might be standard output, which the system could not examine\n" +
                            remedy::kUnwritableBulletin);
  EXPECT_EQ(run.status, 75);
  expectOldBulletinUntouched(board, before, "fstat of standard output failed");
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// --- Links the kernel refuses -----------------------------------------------------------

bool linksProtected() { return readFile("/proc/sys/fs/protected_symlinks").starts_with("1"); }

// Another user than the follower and the directory's owner.
constexpr uid_t kStranger = 4242;

// The board user's nightly run, its bulletin's name a link that another
// user left in a sticky directory, leading to a file of the board user's:
// the kernel does not follow it, and the file keeps its bytes.
TEST(KernelLinks, OfAnotherUserInAStickyDirectoryAreNotFollowed) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as the board's user and give a link away";
  if (!linksProtected()) GTEST_SKIP() << "needs fs.protected_symlinks=1, Debian's default";
  RunDirectory dir;
  ::chmod(dir.path().c_str(), 0755);
  const fs::path board = dir / "board";
  const fs::path shared = dir / "shared";
  fs::create_directories(board);
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  writeFile(board / "ZELVIK.CFG", config("", (shared / "EDIT").string()));
  writeFile(board / "USERS.DAT", exampleUsers());
  writeFile(board / "notes.txt", "the board user's notes\r\n");
  ASSERT_EQ(::chown(board.c_str(), fault::kNobody, fault::kNobody), 0);
  ASSERT_EQ(::chown((board / "notes.txt").c_str(), fault::kNobody, fault::kNobody), 0);
  fs::create_symlink(board / "notes.txt", shared / "EDIT.BBS");
  ASSERT_EQ(::lchown((shared / "EDIT.BBS").c_str(), kStranger, kStranger), 0);
  const RunResult run = runZelvik(board, fault::asNobody());
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.errors, "zelvik: " + (shared / "EDIT.BBS").string() + ": Permission denied\n" +
                            remedy::kUnwritableBulletin);
  EXPECT_EQ(run.status, 75);
  EXPECT_EQ(readFile(board / "notes.txt"), "the board user's notes\r\n");
  EXPECT_EQ(fault::entriesOf(shared), std::set<std::string>{"EDIT.BBS"});
  EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"USERS.DAT", "ZELVIK.CFG", "notes.txt"}));
}

struct StrangerCase {
  const char* what;
  std::string prefix;  // configuration line 2
  std::string base;    // line 3
  std::string name;    // the name the detail line gives
  std::string offset;
};

void PrintTo(const StrangerCase& c, std::ostream* out) { *out << c.what; }

class StrangersDirectory : public ::testing::TestWithParam<StrangerCase> {};

// A directory part of the name that is another user's link into a
// directory only root may enter: a run as root neither writes there nor
// makes a file there.
TEST_P(StrangersDirectory, IsNotFollowedByARunAsRoot) {
  const StrangerCase& c = GetParam();
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as root and give a link away";
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  const fs::path secret = dir / "secret";
  fs::create_directories(secret);
  ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
  writeFile(secret / "EDIT.BBS", "root's own\r\n");
  writeFile(board / "ZELVIK.CFG", config(c.prefix, c.base));
  fs::create_directory_symlink(secret, board / "out");
  ASSERT_EQ(::lchown((board / "out").c_str(), fault::kNobody, fault::kNobody), 0);
  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, failureOutput("Path/File access error", c.offset)) << c.what;
  EXPECT_EQ(run.errors, "zelvik: " + c.name +
                            ": is a symbolic link of another user, which a run as root does not follow\n" +
                            (c.offset == "01BA" ? remedy::kUnwritableBulletin : remedy::kUnreadableUserFile))
      << c.what;
  EXPECT_EQ(run.status, 75) << c.what;
  EXPECT_EQ(fault::entriesOf(secret), std::set<std::string>{"EDIT.BBS"}) << c.what;
  EXPECT_EQ(readFile(secret / "EDIT.BBS"), "root's own\r\n") << c.what;
}

const StrangerCase kStrangerCases[] = {
    {"the bulletin's directory", "", "out/EDIT", "out/EDIT.BBS", "01BA"},
    {"the user file's directory", "out/", "EDIT", "out/USERS.DAT", "00C8"},
};

INSTANTIATE_TEST_SUITE_P(Runs, StrangersDirectory, ::testing::ValuesIn(kStrangerCases));

// --- A group the run's user namespace has no number for ------------------------------

// In a container, or under a service's PrivateUsers=, a group the namespace
// does not map shows as the overflow group, which no new file can be given
// (EINVAL): the bulletin is written where it is, and keeps its group.
TEST(UnmappedGroup, OfTheBulletinIsKeptByWritingItInPlace) {
  if (!fault::runningAsRoot())
    GTEST_SKIP() << "needs root to give the bulletin a group and make a user namespace";
  const fs::path unshare = programInPath("unshare");
  if (unshare.empty()) GTEST_SKIP() << "needs unshare to make a user namespace";
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  constexpr gid_t kUnmapped = 4243;
  ASSERT_EQ(::chown((board / "EDIT.BBS").c_str(), static_cast<uid_t>(-1), kUnmapped), 0);
  const ino_t before = fault::statOf(board / "EDIT.BBS").st_ino;
  // Only root is mapped, as root: the bulletin's group is unmapped there.
  const RunResult run = runBehind(board, {unshare.string(), "--user", "--map-root-user", "--"});
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_ino, before)
      << "replaced, where it could not keep its group";
  EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_gid, kUnmapped);
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// --- A bulletin bound into another place ----------------------------------------------

// A file bind-mounted somewhere keeps its inode there: a bulletin that is
// such a mount, or is bound elsewhere, is written where it is, so that every
// name shows the new one.
TEST(BindMountedBulletin, IsWrittenInPlaceSoThatEveryNameShowsTheNewOne) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to bind-mount a file";
  for (const bool boundOnto : {true, false}) {
    const char* what = boundOnto ? "the bulletin a mount of another file" : "the bulletin bound elsewhere";
    RunDirectory dir;
    // A name no other test's bulletin has: every run of every test looks
    // at the mounts of a file of its bulletin's name, and calls of theirs
    // that other tests count would change while this mount stands.
    const fs::path board = exampleBoard(dir / "board");
    writeFile(board / "ZELVIK.CFG", config("", "BOUND"));
    fs::rename(board / "EDIT.BBS", board / "BOUND.BBS");
    fs::create_directories(dir / "other");
    const fs::path source = boundOnto ? dir / "other" / "BOUND.BBS" : board / "BOUND.BBS";
    const fs::path mountPoint = boundOnto ? board / "BOUND.BBS" : dir / "other" / "BOUND.BBS";
    writeFile(dir / "other" / "BOUND.BBS", oldBulletin());
    const TestMount bound = TestMount::bind(source, mountPoint);
    ASSERT_TRUE(bound.mounted()) << bound.error();
    const RunResult run = runZelvik(board);
    const std::string seen = readFile(mountPoint);
    const std::set<std::string> entries = fault::entriesOf(board);
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(fault::holds(seen, exampleBulletin())) << what << ": the bound name";
    EXPECT_TRUE(fault::holds(readFile(source), exampleBulletin())) << what << ": the file itself";
    EXPECT_EQ(entries, (std::set<std::string>{"BOUND.BBS", "USERS.DAT", "ZELVIK.CFG"})) << what;
  }
}

}  // namespace

namespace {

// The name a traced child's system call gives first, read from its memory:
// the path of open, stat and the like, the second argument of the *at calls.
std::string nameOfTheCall(pid_t child, const __ptrace_syscall_info& info) {
  std::uint64_t address = 0;
  switch (info.entry.nr) {
    case SYS_open:
    case SYS_stat:
    case SYS_lstat:
    case SYS_readlink: address = info.entry.args[0]; break;
    case SYS_openat:
    case SYS_openat2:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_readlinkat: address = info.entry.args[1]; break;
    default: return {};
  }
  std::array<char, 4096> name{};
  iovec local{name.data(), name.size() - 1};
  iovec remote{reinterpret_cast<void*>(address), name.size() - 1};
  if (::process_vm_readv(child, &local, 1, &remote, 1, 0) <= 0) return {};
  return name.data();
}

// Runs `options` traced, and holds it at the entry of its first system call
// that names a file ending in `name`, while `atHold` changes what it will
// find in its directory.
ChildEnd runHeldAtTheFirstCallNaming(ChildOptions options, const std::string& name,
                                     void (*atHold)(const fs::path&)) {
  options.traced = true;
  ChildProcess process(options);
  const auto child = static_cast<pid_t>(process.id());
  bool held = false;
  bool started = false;
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, __WALL) < 0) return process.finish();
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      process.endedAs(status, 0);
      return process.finish();
    }
    int signal = 0;
    if (!started) {
      started = true;
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (!held && ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY && nameOfTheCall(child, info).ends_with(name)) {
        held = true;
        atHold(options.directory);
      }
    } else {
      signal = WSTOPSIG(status);  // a signal for the program: passed on
    }
    ::ptrace(held ? PTRACE_CONT : PTRACE_SYSCALL, child, nullptr,
             reinterpret_cast<void*>(static_cast<long>(signal)));
  }
}

// What the board's nightly pack does while the run scans, and another
// program's file made just then: a new user file renamed over the old one,
// and a new bulletin made where the old one was, which takes the lowest
// inode number free.
void packAndMakeANewBulletin(const fs::path& board) {
  writeFile(board / "USERS.NEW", exampleUsers());
  fs::rename(board / "USERS.NEW", board / "USERS.DAT");
  fs::remove(board / "EDIT.BBS");
  writeFile(board / "EDIT.BBS", oldBulletin());
}

// The user file replaced while the run scans it, and its inode number free
// for the new bulletin another program makes before the run comes to it:
// the run still holds the user file open, so the number is not given again,
// and the bulletin is not taken for the user file.  On ext2, whose free
// inode numbers are given again lowest first.
TEST(SameFileGuard, IsNotFooledByTheUserFilesInodeNumberGivenToTheBulletin) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount a file system of the test's own";
  RunDirectory dir;
  const fs::path board = dir / "board";
  const TestMount disk = TestMount::ext2(dir / "board.ext2", board, "4M");
  if (!disk.mounted()) GTEST_SKIP() << disk.error();
  writeFile(board / "USERS.DAT", exampleUsers());
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "EDIT.BBS", oldBulletin());

  const ChildEnd run = runHeldAtTheFirstCallNaming(behind(board, {}), "EDIT.BBS", packAndMakeANewBulletin);
  const std::string output = readFile(board.string() + ".out");
  const std::string errors = readFile(board.string() + ".err");
  const std::string bulletin = readFile(board / "EDIT.BBS");
  const std::string users = readFile(board / "USERS.DAT");
  EXPECT_EQ(output, bannerText());
  EXPECT_EQ(errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(bulletin, exampleBulletin()));
  EXPECT_TRUE(fault::holds(users, exampleUsers()));
}

}  // namespace
