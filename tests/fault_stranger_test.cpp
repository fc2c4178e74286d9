// The new bulletin's file against the other users of a machine: a stranger
// who may write in the bulletin's directory (a shared door directory, sticky
// or setgid), who may read and lock what the board's user leaves there, who
// set the directory's default ACL, or who swaps the bulletin's directory for
// a link while root runs; file systems that show every file as one owner; a
// directory that takes new names but lets none go (chattr +a); and the
// longest name a new file may have.  Each is a whole run as the board's user
// or as root, with two local users of the test's own, and checks the
// status, both lines, the bulletin's bytes and every entry of the directory.
// docs/fault-matrix.md ("Replacing the bulletin") lists them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "fault_helper.h"
#include "local_users.h"
#include "mount_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"
#include "strace_log.h"

namespace {

const std::string kNewFileName = ".zelvik-EDIT.BBS";
const std::set<std::string> kBoardFiles = {"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"};

// The board: its configuration and user file in `board`, the bulletin
// `bulletinBase` + ".BBS" (line 3 as given).
void makeBoard(const fs::path& board, const std::string& bulletinBase) {
  fs::create_directories(board);
  writeFile(board / "ZELVIK.CFG", config("", bulletinBase));
  writeFile(board / "USERS.DAT", exampleUsers());
}

void give(const fs::path& path, uid_t owner, gid_t group, mode_t mode) {
  ASSERT_EQ(::lchown(path.c_str(), owner, group), 0) << path;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// zelvik in `board` with `front` before it (strace ...), its streams in
// files beside the board, bounded by `bound` so that a run that waits for
// ever fails its test rather than hold the suite.
RunResult runBehind(const fs::path& board, const std::vector<std::string>& front, const RunOptions& options,
                    std::chrono::seconds bound = std::chrono::seconds(60)) {
  ChildOptions run = zelvikRun(board, options);
  run.command.insert(run.command.begin(), front.begin(), front.end());
  run.output = toFile(board.string() + ".out");
  run.errors = toFile(board.string() + ".err");
  RunResult end = runChild(run, bound);
  end.output = readFile(board.string() + ".out");
  end.errors = readFile(board.string() + ".err");
  return end;
}

// A log for strace beside `board`, in a directory the run's user (and so
// strace, which runs as that user too) may write in.
fs::path logOf(const fs::path& board, const std::string& name) {
  const fs::path logs = board.parent_path() / "logs";
  fs::create_directories(logs);
  ::chmod(logs.c_str(), 01777);
  return logs / name;
}

// The how-manyth write of a run is the one of the bulletin's `block`th
// block (1 or 2), as a traced run of the same board shows: the writes to
// any descriptor but standard output and error.  0 when there is none.
int nthWriteOfBlock(const fs::path& board, const RunOptions& options, int block) {
  const fs::path log = logOf(board, "writes");
  static_cast<void>(runBehind(
      board, {strace(), "-f", "-qq", "-s", "4096", "-o", log.string(), "-e", "trace=write", "--"}, options));
  int blocks = 0;
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    if (call.arguments.starts_with("1,") || call.arguments.starts_with("2,")) continue;
    if (++blocks == block) return call.nth;
  }
  return 0;
}

struct Owned {
  std::string bytes;
  uid_t owner;
  ino_t inode;
  bool operator==(const Owned&) const = default;
};

Owned ownedOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return {readFile(path), info.st_uid, info.st_ino};
}

// --- A stranger's file under the new file's name --------------------------------------

struct StrangersFileCase {
  const char* what;
  mode_t directoryMode;  // of the shared directory, root's and the group's
  bool locked;           // the stranger's file readable and locked by a process of the stranger's
};

void PrintTo(const StrangersFileCase& c, std::ostream* out) { *out << c.what; }

class StrangersFile : public ::testing::TestWithParam<StrangersFileCase> {};

// A shared door directory where the bulletin lies, and in it a stranger's
// file under the name of the new bulletin's file: the run neither writes
// nor removes nor follows it, and the bulletin is still replaced in one
// step, through a file of the run's own; a write that fails there leaves
// the old bulletin whole.  (Before, the refused open of the stranger's file
// was taken for a directory closed to new files: the bulletin was written
// in place, and a failed write cut it.)
TEST_P(StrangersFile, NeitherStopsNorSteersTheReplacement) {
  const StrangersFileCase& c = GetParam();
  REQUIRE_STRACE();
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  for (const int failingBlock : {0, 1, 2}) {
    const std::string what = std::string(c.what) + (failingBlock == 0   ? ""
                                                    : failingBlock == 1 ? ", the first block's write fails"
                                                                        : ", the second block's write fails");
    RunDirectory dir;
    give(dir.path(), 0, 0, 0755);
    const fs::path board = dir / "board";
    const fs::path shared = dir / "shared";
    makeBoard(board, (shared / "EDIT").string());
    give(board, users.board.uid, users.gid, 0755);
    fs::create_directories(shared);
    give(shared, 0, users.gid, c.directoryMode);
    writeFile(shared / "EDIT.BBS", oldBulletin());
    give(shared / "EDIT.BBS", users.board.uid, users.gid, 0644);
    writeFile(shared / kNewFileName, "the stranger's own\r\n");
    give(shared / kNewFileName, users.stranger.uid, users.gid, c.locked ? 0644 : 0600);
    std::optional<users::LockHeldBy> lock;
    if (c.locked) {
      lock.emplace(users.stranger, users.gid, shared / kNewFileName);
      ASSERT_TRUE(lock->locked()) << what;
    }
    const RunOptions asBoard = users::as(users.board, users.gid);
    const Owned strangers = ownedOf(shared / kNewFileName);
    const ino_t oldInode = fault::statOf(shared / "EDIT.BBS").st_ino;

    std::vector<std::string> front;
    if (failingBlock > 0) {
      const int nth = nthWriteOfBlock(board, asBoard, failingBlock);
      ASSERT_GT(nth, 0) << what << ": no such block write";
      // The traced run wrote the new bulletin: the old one is put back.
      writeFile(shared / "EDIT.BBS.new", oldBulletin());
      give(shared / "EDIT.BBS.new", users.board.uid, users.gid, 0644);
      fs::rename(shared / "EDIT.BBS.new", shared / "EDIT.BBS");
      front = {strace(), "-qq",         "-o", "/dev/null",
               "-e",     "trace=write", "-e", "inject=write:error=EIO:when=" + std::to_string(nth),
               "--"};
    }
    const ino_t before = fault::statOf(shared / "EDIT.BBS").st_ino;
    const RunResult run = runBehind(board, front, asBoard);
    const struct stat after = fault::statOf(shared / "EDIT.BBS");
    if (failingBlock == 0) {
      EXPECT_EQ(run.output, bannerText()) << what;
      EXPECT_EQ(run.errors, "") << what;
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_TRUE(fault::holds(readFile(shared / "EDIT.BBS"), exampleBulletin())) << what;
      EXPECT_NE(after.st_ino, oldInode) << what << ": written in place, not replaced";
      EXPECT_EQ(after.st_mode & 07777, 0644u) << what;
      EXPECT_EQ(after.st_uid, users.board.uid) << what;
    } else {
      EXPECT_EQ(run.output, failureOutput("Device I/O error", "01F3")) << what;
      EXPECT_EQ(run.errors,
                "zelvik: " + (shared / "EDIT.BBS").string() + ": Input/output error\n" + remedy::kDeviceIo)
          << what;
      EXPECT_EQ(run.status, 57) << what;
      EXPECT_TRUE(fault::holds(readFile(shared / "EDIT.BBS"), oldBulletin())) << what;
      EXPECT_EQ(after.st_ino, before) << what;
    }
    EXPECT_EQ(ownedOf(shared / kNewFileName), strangers) << what << ": the stranger's file changed";
    EXPECT_EQ(fault::entriesOf(shared), (std::set<std::string>{"EDIT.BBS", kNewFileName})) << what;
    EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"USERS.DAT", "ZELVIK.CFG"})) << what;
  }
}

const StrangersFileCase kStrangersFiles[] = {
    {"a stranger's 0600 file in a sticky directory", 01777, false},
    {"a stranger's locked file in a sticky directory", 01777, true},
    {"a stranger's 0600 file in a setgid directory of the group", 02775, false},
    {"a stranger's locked file in a setgid directory of the group", 02775, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, StrangersFile, ::testing::ValuesIn(kStrangersFiles));

// A killed run's file, the board user's own, that a stranger opened for
// reading and locked: the night is not held up by the lock, nor is the
// file taken from under it.  (Before, the run waited for the lock for
// ever.)
TEST(LockedLeftover, OfTheBoardsUserDoesNotHoldUpTheNight) {
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  RunDirectory dir;
  give(dir.path(), 0, 0, 0755);
  const fs::path board = dir / "board";
  makeBoard(board, "EDIT");
  writeFile(board / "EDIT.BBS", oldBulletin());
  writeFile(board / kNewFileName, "half a bulletin");
  for (const char* name : {"", "EDIT.BBS", "USERS.DAT", "ZELVIK.CFG", ".zelvik-EDIT.BBS"}) {
    give(board / name, users.board.uid, users.gid, std::string(name).empty() ? 0755 : 0644);
  }
  const users::LockHeldBy lock(users.stranger, users.gid, board / kNewFileName);
  ASSERT_TRUE(lock.locked());
  const Owned leftover = ownedOf(board / kNewFileName);
  const ino_t oldInode = fault::statOf(board / "EDIT.BBS").st_ino;
  const RunResult run = runBehind(board, {}, users::as(users.board, users.gid), std::chrono::seconds(30));
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0) << "-1: still waiting after 30 s";
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_NE(fault::statOf(board / "EDIT.BBS").st_ino, oldInode);
  EXPECT_EQ(ownedOf(board / kNewFileName), leftover);
  std::set<std::string> expected = kBoardFiles;
  expected.insert(kNewFileName);
  EXPECT_EQ(fault::entriesOf(board), expected);
}

// The new file is the run's alone from its first moment: made without a
// name (O_TMPFILE), or under its name with mode 0600, so that a stranger
// who watches the directory (inotify) cannot open and lock it before the
// run has given it its final mode.  The same where the file system makes
// no file without a name (vfat, most FUSE and network file systems).
// (Before, it was made 0666 less the umask: most often 0644.)
TEST(NewFileMode, LetsNoOtherUserOpenTheFileBeforeItsFinalMode) {
  REQUIRE_STRACE();
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  int unnamed = 0;  // the how-manyth openat makes a file without a name; 0: none
  for (const bool named : {false, true}) {
    if (named && unnamed == 0) break;
    const char* what = named ? "no file without a name" : "as the file system offers";
    RunDirectory dir;
    give(dir.path(), 0, 0, 0755);
    const fs::path board = dir / "board";
    makeBoard(board, "EDIT");
    writeFile(board / "EDIT.BBS", oldBulletin());
    for (const char* name : {"", "EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}) {
      give(board / name, users.board.uid, users.gid, std::string(name).empty() ? 0755 : 0644);
    }
    const fs::path log = logOf(board, "calls");
    std::vector<std::string> front = {
        strace(), "-f", "-qq", "-s", "4096", "-o", log.string(), "-e", "trace=open,openat,openat2,creat"};
    if (named) {
      front.insert(front.end(), {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed)});
    }
    front.push_back("--");
    const RunResult run = runBehind(board, front, users::as(users.board, users.gid));
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin())) << what;
    EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_mode & 07777, 0644u) << what;
    EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << what;
    bool made = false;
    for (const TracedCall& call : tracedCalls(readFile(log))) {
      if (call.arguments.find("O_TMPFILE") != std::string::npos) {
        if (!named) unnamed = call.nth;
        made = made || call.result != "-1 EOPNOTSUPP (Operation not supported) (INJECTED)";
      }
      if (call.arguments.find("O_CREAT") == std::string::npos ||
          call.arguments.find(kNewFileName) == std::string::npos)
        continue;
      made = true;
      EXPECT_TRUE(call.arguments.ends_with(", 0600")) << what << ": made for others to open: " << call.line;
    }
    EXPECT_TRUE(made) << what << ": no new file in the trace";
  }
}

// --- File systems that show every file as one owner -------------------------------------

// bindfs --force-user, as CIFS or vfat with uid= show a share: the file the
// run just made shows as the forced owner, and is still the run's own to
// write, check and rename.  (Before, every night failed with 75, "taken by
// a file that is not this run's own", and left that file behind.)
TEST(ForcedOwner, MakesTheRunsOwnNewFileNoStrangersFile) {
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  RunDirectory dir;
  give(dir.path(), 0, 0, 0755);
  const fs::path real = dir / "real";
  makeBoard(real, "EDIT");
  writeFile(real / "EDIT.BBS", oldBulletin());
  const fs::path board = dir / "board";
  const TestMount view = TestMount::bindfs(real, board, {"--force-user=" + users.board.name});
  if (!view.mounted()) GTEST_SKIP() << view.error();
  ASSERT_EQ(fault::statOf(board / "EDIT.BBS").st_uid, users.board.uid) << "the owner is not forced";
  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
  EXPECT_EQ(fault::entriesOf(real), kBoardFiles);
}

// --- Rights ----------------------------------------------------------------------------

// An ACL in the system's own form (the value of system.posix_acl_access or
// _default): the owner rw-, `user` rw-, the owning group ---, the mask rw-,
// others ---.
std::string strangerMayWriteAcl(uid_t user) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  const Entry entries[] = {
      {0x01, 6, kNoId}, {0x02, 6, user}, {0x04, 0, kNoId}, {0x10, 6, kNoId}, {0x20, 0, kNoId}};
  std::string acl(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(acl.data(), &version, 4);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

// The names of the extended attributes of `path` that a sysop sets or an
// ACL brings (user.*, system.posix_acl_access), each with its value.
std::map<std::string, std::string> attributesOf(const fs::path& path) {
  std::map<std::string, std::string> found;
  std::array<char, 4096> names{};
  const ssize_t length = ::listxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < length;) {
    const std::string name = names.data() + at;
    at += static_cast<ssize_t>(name.size()) + 1;
    if (!name.starts_with("user.") && name != "system.posix_acl_access") continue;
    std::array<char, 1024> value{};
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    found[name] = size < 0 ? "?" : std::string(value.data(), static_cast<std::size_t>(size));
  }
  return found;
}

// A directory whose default ACL (setfacl -d) lets a stranger write and the
// group nothing, and an old bulletin of mode 0664 without an ACL: the new
// bulletin has the old one's rights, no more, no less.  (Before, it took
// the directory's default: the stranger could write it, the group lost it.)
TEST(DefaultAcl, OfTheDirectoryGivesTheNewBulletinNothingTheOldOneLacked) {
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  RunDirectory dir;
  const fs::path board = dir / "board";
  makeBoard(board, "EDIT");
  writeFile(board / "EDIT.BBS", oldBulletin());
  give(board / "EDIT.BBS", 0, users.gid, 0664);
  const std::string acl = strangerMayWriteAcl(users.stranger.uid);
  if (::setxattr(board.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "this file system keeps no ACL: " << std::strerror(errno);
  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  const struct stat after = fault::statOf(board / "EDIT.BBS");
  EXPECT_EQ(after.st_mode & 07777, 0664u);
  EXPECT_EQ(after.st_gid, users.gid);
  EXPECT_EQ(attributesOf(board / "EDIT.BBS"), (std::map<std::string, std::string>{}));
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// A killed run's file that the next run reuses still carries the ACL and
// the user.* attributes the bulletin had then; the sysop has taken them off
// the bulletin since, and changed one: the new bulletin has the bulletin's
// attributes as they are now.
TEST(ReusedLeftover, BringsBackNoAttributeTheBulletinNoLongerHas) {
  RunDirectory dir;
  const fs::path board = dir / "board";
  makeBoard(board, "EDIT");
  writeFile(board / "EDIT.BBS", oldBulletin());
  writeFile(board / kNewFileName, "half a bulletin");
  const fs::path bulletin = board / "EDIT.BBS";
  const fs::path leftover = board / kNewFileName;
  const std::string acl = strangerMayWriteAcl(fault::kNobody);
  if (::setxattr(leftover.c_str(), "user.board", "then", 4, 0) != 0 ||
      ::setxattr(leftover.c_str(), "user.gone", "taken off since", 15, 0) != 0 ||
      ::setxattr(leftover.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr(bulletin.c_str(), "user.board", "now", 3, 0) != 0) {
    GTEST_SKIP() << "this file system keeps no ACL or user attribute: " << std::strerror(errno);
  }
  ASSERT_EQ(::chmod(bulletin.c_str(), 0640), 0);
  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(bulletin), exampleBulletin()));
  EXPECT_EQ(fault::statOf(bulletin).st_mode & 07777, 0640u);
  EXPECT_EQ(attributesOf(bulletin), (std::map<std::string, std::string>{{"user.board", "now"}}));
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// --- A directory that lets no name go -----------------------------------------------------

// Sets or clears the append-only flag (chattr +a) of `directory`.
bool appendOnly(const fs::path& directory, bool on) {
  const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return false;
  int flags = 0;
  bool done = ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ::ioctl(handle, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(handle);
  return done;
}

// A bulletin directory marked append-only (chattr +a): a new name can be
// made there, but no name removed or renamed over, so the bulletin is
// written in place, and no file is left behind.  (Before, every night
// failed with 75 and left a new file that could not be removed.)
TEST(AppendOnlyDirectory, IsWrittenInPlaceLeavingNothingBehind) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mark a directory append-only";
  for (const bool old : {true, false}) {
    const char* what = old ? "an old bulletin" : "no bulletin yet";
    RunDirectory dir;
    const fs::path board = dir / "board";
    makeBoard(board, "out/EDIT");
    fs::create_directories(board / "out");
    // A disk of the test's own, on which the mark is had whatever file
    // system the temporary directory is on.
    const TestMount disk = TestMount::ext2(dir / "out.ext2", board / "out", "4M");
    if (!disk.mounted()) GTEST_SKIP() << disk.error();
    ASSERT_TRUE(appendOnly(board / "out", true)) << std::strerror(errno);
    ASSERT_TRUE(appendOnly(board / "out", false));
    if (old) writeFile(board / "out" / "EDIT.BBS", oldBulletin());
    const ino_t before = fault::statOf(board / "out" / "EDIT.BBS").st_ino;
    ASSERT_TRUE(appendOnly(board / "out", true));
    const std::set<std::string> entriesBefore = fault::entriesOf(board / "out");
    const RunResult run = runZelvik(board);
    const std::set<std::string> entries = fault::entriesOf(board / "out");
    const std::string bulletin = readFile(board / "out" / "EDIT.BBS");
    const ino_t after = fault::statOf(board / "out" / "EDIT.BBS").st_ino;
    appendOnly(board / "out", false);
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(fault::holds(bulletin, exampleBulletin())) << what;
    if (old) {
      EXPECT_EQ(after, before) << what << ": not written in place";
    }
    std::set<std::string> expected = entriesBefore;
    expected.insert("EDIT.BBS");
    EXPECT_EQ(entries, expected) << what;
  }
}

// --- The longest name ---------------------------------------------------------------------

// A bulletin whose name leads, through a link, to a file whose name has
// the most bytes a name of the new file's kind may take (255 with the
// hidden prefix), or one byte more: both are replaced in one step, and the
// new file's name is the plain one where it fits and no longer than 255
// bytes where it does not.
TEST(LongestName, OfTheNewFileFitsAndOneByteMoreStillReplacesTheBulletin) {
  REQUIRE_STRACE();
  const std::size_t longest = 255 - std::string(".zelvik-").size();
  for (const std::size_t length : {longest, longest + 1}) {
    const std::string what = std::to_string(length) + " bytes";
    RunDirectory dir;
    const fs::path board = dir / "board";
    makeBoard(board, "EDIT");
    const std::string real = std::string(length - 4, 'L') + ".BBS";
    writeFile(board / real, oldBulletin());
    fs::create_symlink(real, board / "EDIT.BBS");
    const ino_t before = fault::statOf(board / real).st_ino;
    const fs::path log = logOf(board, "calls");
    const RunResult run = runBehind(board,
                                    {strace(), "-f", "-qq", "-s", "4096", "-o", log.string(), "-e",
                                     "trace=rename,renameat,renameat2", "--"},
                                    {});
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_TRUE(fault::holds(readFile(board / real), exampleBulletin())) << what;
    EXPECT_NE(fault::statOf(board / real).st_ino, before) << what << ": not replaced";
    EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG", real}))
        << what;
    EXPECT_TRUE(fs::is_symlink(board / "EDIT.BBS")) << what;
    // The name renamed onto the bulletin.
    std::string renamed;
    for (const TracedCall& call : tracedCalls(readFile(log))) {
      if (call.result != "0" || call.arguments.find(real + "\"") == std::string::npos) continue;
      const std::size_t start = call.arguments.find('"') + 1;
      renamed = call.arguments.substr(start, call.arguments.find('"', start) - start);
    }
    const std::string last = fs::path(renamed).filename().string();
    if (length == longest) {
      EXPECT_EQ(last, ".zelvik-" + real) << what;
    } else {
      EXPECT_TRUE(last.starts_with(".zelvik-") && last.size() <= 255) << what << ": " << last;
    }
  }
}

}  // namespace

namespace {

// --- A directory swapped under a run as root -----------------------------------------------

// A process of `user`'s that swaps two names of a directory it may write
// in, over and over (renameat2 with RENAME_EXCHANGE), until the test ends it.
class Swapper {
 public:
  Swapper(const LocalUser& user, gid_t gid, const fs::path& one, const fs::path& other) {
    process_ = ::fork();
    if (process_ != 0) return;
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(user.uid) != 0) ::_exit(126);
    for (;;) ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  }
  ~Swapper() {
    if (process_ <= 0) return;
    ::kill(process_, SIGKILL);
    ::waitpid(process_, nullptr, 0);
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool started() const { return process_ > 0; }

 private:
  pid_t process_ = -1;
};

// The board's user swaps the bulletin's directory for a link of its own to
// a directory only root may enter, again and again, while root runs the
// night 400 times: a run writes the bulletin into the directory it checked
// or refuses the link, and never makes or writes anything in root's
// directory.  (Before, about one run in four did: the steps after the
// check named the directory again.)
TEST(SwappedDirectory, NeverLeadsARunAsRootIntoADirectoryOfRootsAlone) {
  LocalUsers users;
  REQUIRE_LOCAL_USERS(users);
  RunDirectory dir;
  give(dir.path(), 0, 0, 0755);
  const fs::path secret = dir / "secret";
  fs::create_directories(secret);
  give(secret, 0, 0, 0700);
  writeFile(secret / "EDIT.BBS", "root's own\r\n");
  const fs::path board = dir / "board";
  makeBoard(board, "pub/EDIT");
  fs::create_directories(board / "pub");
  writeFile(board / "pub" / "EDIT.BBS", oldBulletin());
  fs::create_directory_symlink(secret, board / "swap");
  for (const char* name : {"", "pub", "pub/EDIT.BBS", "USERS.DAT", "ZELVIK.CFG", "swap"}) {
    const fs::path path = board / name;
    ASSERT_EQ(::lchown(path.c_str(), users.board.uid, users.gid), 0) << name;
  }
  std::map<int, int> statuses;
  {
    const Swapper swapper(users.board, users.gid, board / "pub", board / "swap");
    ASSERT_TRUE(swapper.started());
    for (int run = 0; run < 400; ++run) {
      const RunResult night = runZelvik(board);
      ++statuses[night.status];
      if (fault::entriesOf(secret) != std::set<std::string>{"EDIT.BBS"} ||
          readFile(secret / "EDIT.BBS") != "root's own\r\n") {
        ADD_FAILURE() << "run " << run << " (status " << night.status << ", " << night.errors
                      << ") wrote into root's directory";
        break;
      }
    }
  }
  for (const auto& [status, count] : statuses) {
    EXPECT_TRUE(status == 0 || status == 75) << count << " runs ended with " << status;
  }
  EXPECT_EQ(fault::entriesOf(secret), std::set<std::string>{"EDIT.BBS"});
  EXPECT_EQ(readFile(secret / "EDIT.BBS"), "root's own\r\n");
  // Whichever name the board's directory has now, it holds the bulletin,
  // old or new, and nothing else.
  const fs::path pub = fs::is_symlink(board / "pub") ? board / "swap" : board / "pub";
  EXPECT_EQ(fault::entriesOf(pub), std::set<std::string>{"EDIT.BBS"});
  const std::string bulletin = readFile(pub / "EDIT.BBS");
  EXPECT_TRUE(bulletin == oldBulletin() || bulletin == exampleBulletin());
}

}  // namespace
