// zelvik-view never writes over what it reads, nor over a file that is not a
// picture: a picture is written whole in one step, and an output that is the
// input, or an existing file that is not a PNG picture, is refused before a
// byte is written.  Names are given as a sysop types them, in the directory
// of the files, and the messages name them so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "child_process.h"
#include "fault_helper.h"
#include "strace_log.h"
#include "view/picture.h"
#include "view_posix.h"
#include "view_run.h"

namespace {

const std::string kNotAPicture = "is not a PNG picture, so it is not replaced";
const std::string kInputIsOutput = "input file is output file";

const std::string kBulletin = "@X0F@CLS@\r\n@X1Fhi\xDB@X9E!\r\n@X2E\xB0\xB1\xB2\r\n";

class ViewOutput : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(board_);
    writeFile(board_ / "EDIT.BBS", kBulletin);
  }

  // zelvik-view in the board's directory; standard output the descriptor
  // given, or a file beside the directory, and standard error a file there.
  ViewRun run(const std::vector<std::string>& arguments, int output = -1) {
    const fs::path out = dir_ / "view.out";
    const fs::path err = dir_ / "view.err";
    const int caught = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ViewStart start;
    start.arguments = arguments;
    start.directory = board_.string();
    start.output = output >= 0 ? output : caught;
    start.error = error;
    // A build that reads what it writes grows the file without end; a limit
    // inherited at the fork ends it at 1 MiB instead of at a full disk.
    rlimit kept{};
    ::getrlimit(RLIMIT_FSIZE, &kept);
    const rlimit capped{std::min<rlim_t>(kept.rlim_cur, 1 << 20), kept.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &capped);
    ChildProcess child = startView(start);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ::close(caught);
    ::close(error);
    const ChildEnd end = child.finish();
    return {end.status, readFile(out), readFile(err)};
  }

  // A picture of `bulletin` drawn where nothing else is.
  std::string pictureOf(const std::string& bulletin) {
    const fs::path apart = dir_ / "apart";
    fs::create_directories(apart);
    writeFile(apart / "drawn.bbs", bulletin);
    ViewStart start;
    start.arguments = {"--png", (apart / "drawn.png").string(), (apart / "drawn.bbs").string()};
    const ChildEnd end = startView(start).finish();
    EXPECT_EQ(end.status, 0) << "drawing a picture";
    return readFile(apart / "drawn.png");
  }

  RunDirectory dir_;
  fs::path board_ = dir_ / "board";
};

#define REQUIRE_PICTURES() \
  if (!view::picturesAvailable()) GTEST_SKIP() << "built without libansilove: no --png"

// The picture's name and the bulletin's swapped: the bulletin would be lost.
TEST_F(ViewOutput, RefusesToReplaceAFileThatIsNotAPicture) {
  REQUIRE_PICTURES();
  const std::string picture = pictureOf("@X1Fother\r\n");
  writeFile(board_ / "pic.png", picture);
  const std::set<std::string> entries = fault::entriesOf(board_);
  const ViewRun result = run({"--png", "EDIT.BBS", "pic.png"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "zelvik-view: EDIT.BBS: " + kNotAPicture + "\n");
  EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), kBulletin));
  EXPECT_TRUE(fault::holds(readFile(board_ / "pic.png"), picture));
  EXPECT_EQ(fault::entriesOf(board_), entries);
}

TEST_F(ViewOutput, RefusesAPictureThatIsItsOwnBulletin) {
  REQUIRE_PICTURES();
  const ViewRun result = run({"--png", "EDIT.BBS", "EDIT.BBS"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "zelvik-view: EDIT.BBS: " + kInputIsOutput + "\n");
  EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), kBulletin));
  EXPECT_EQ(fault::entriesOf(board_), std::set<std::string>{"EDIT.BBS"});
}

// An existing picture is replaced by the new one, whole; a symbolic link to
// it stays a link, and what it leads to is the new picture.
TEST_F(ViewOutput, ReplacesAnExistingPictureAndKeepsALinkToIt) {
  REQUIRE_PICTURES();
  const std::string old = pictureOf("@X1Fother\r\n");
  const std::string fresh = pictureOf(kBulletin);
  ASSERT_NE(old, fresh);
  for (const char* name : {"OUT.png", "LINK.png"}) {
    writeFile(board_ / "OUT.png", old);
    if (std::string(name) == "LINK.png") fs::create_symlink("OUT.png", board_ / "LINK.png");
    const std::set<std::string> entries = fault::entriesOf(board_);
    const ViewRun result = run({"--png", name, "EDIT.BBS"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_TRUE(fault::holds(readFile(board_ / "OUT.png"), fresh)) << name << ": not the new picture";
    EXPECT_EQ(fault::entriesOf(board_), entries) << name;
    EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), kBulletin)) << name;
  }
  EXPECT_TRUE(fs::is_symlink(board_ / "LINK.png"));
  EXPECT_EQ(fs::read_symlink(board_ / "LINK.png"), "OUT.png");
}

// Standard output opened on the bulletin itself, as `1<>EDIT.BBS` and
// `>>EDIT.BBS` open it: refused as cat refuses it, and the bulletin kept.
TEST_F(ViewOutput, RefusesToWriteToTheFileItReads) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int flags;
  } kCases[] = {
      {"--ansi, 1<>EDIT.BBS", {"--ansi", "EDIT.BBS"}, O_RDWR},
      {"--ansi, >>EDIT.BBS", {"--ansi", "EDIT.BBS"}, O_WRONLY | O_APPEND},
      {"the preview, 1<>EDIT.BBS", {"EDIT.BBS"}, O_RDWR},
      {"the preview, >>EDIT.BBS", {"EDIT.BBS"}, O_WRONLY | O_APPEND},
  };
  for (const auto& c : kCases) {
    const int output = ::open((board_ / "EDIT.BBS").c_str(), c.flags);
    ASSERT_GE(output, 0);
    const ViewRun result = run(c.arguments, output);
    ::close(output);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(result.err, "zelvik-view: EDIT.BBS: " + kInputIsOutput + "\n") << c.what;
    EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), kBulletin)) << c.what;
    EXPECT_EQ(fault::entriesOf(board_), std::set<std::string>{"EDIT.BBS"}) << c.what;
  }
}

// What a name is, as lstat and stat see it: a node that must stay what it
// was.
std::string kindOf(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  std::string kind = S_ISLNK(info.st_mode)    ? "link to "
                     : S_ISREG(info.st_mode)  ? "file"
                     : S_ISDIR(info.st_mode)  ? "directory"
                     : S_ISFIFO(info.st_mode) ? "fifo"
                     : S_ISSOCK(info.st_mode) ? "socket"
                     : S_ISCHR(info.st_mode)  ? "character device " + std::to_string(info.st_rdev)
                                              : "other";
  if (S_ISLNK(info.st_mode)) kind += kindOf(fs::canonical(path));
  return kind;
}

// A picture replaces a regular file only: a device, a FIFO (even one with a
// reader), a socket, a directory or a link to one of them is refused as it
// is, and stays what it was.
TEST_F(ViewOutput, RefusesToReplaceWhatIsNotARegularFile) {
  REQUIRE_PICTURES();
  const bool root = ::geteuid() == 0;
  if (root) {
    // The null device's numbers, in a node of the test's own.
    ASSERT_EQ(::mknod((board_ / "NULL.png").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink("NULL.png", board_ / "LINK.png");
  }
  ASSERT_EQ(::mkfifo((board_ / "FIFO.png").c_str(), 0666), 0);
  const int reader = ::open((board_ / "FIFO.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = (board_ / "SOCK.png").string();
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketName.c_str(), socketName.size());
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(board_ / "DIR.png");
  std::vector<std::string> names = {"FIFO.png", "SOCK.png", "DIR.png"};
  if (root) names.insert(names.end(), {"NULL.png", "LINK.png"});
  std::map<std::string, std::string> kinds;
  for (const std::string& name : names) kinds[name] = kindOf(board_ / name);
  const std::set<std::string> entries = fault::entriesOf(board_);
  for (const std::string& name : names) {
    const ViewRun result = run({"--png", name, "EDIT.BBS"});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(result.err, "zelvik-view: " + name + ": is not a regular file, so it is not replaced\n")
        << name;
    EXPECT_EQ(kindOf(board_ / name), kinds[name]) << name;
    EXPECT_EQ(fault::entriesOf(board_), entries) << name;
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO's reader was given bytes";
  ::close(reader);
  ::close(socket);
  EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), kBulletin));
  if (!root) GTEST_SKIP() << "needs root for the device rows; the others passed";
}

// A link another user left in a sticky directory, leading to a picture of
// root's: the kernel does not let root's run follow it, and the picture
// keeps its bytes.
TEST_F(ViewOutput, FollowsNoLinkTheKernelRefusesInAStickyDirectory) {
  REQUIRE_PICTURES();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  if (!readFile("/proc/sys/fs/protected_symlinks").starts_with("1")) {
    GTEST_SKIP() << "needs fs.protected_symlinks=1, Debian's default";
  }
  const std::string picture = pictureOf("@X1Froot's own\r\n");
  writeFile(dir_ / "ROOTS.png", picture);
  const fs::path shared = board_ / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(dir_ / "ROOTS.png", shared / "LINK.png");
  ASSERT_EQ(::lchown((shared / "LINK.png").c_str(), fault::kNobody, fault::kNobody), 0);
  const ViewRun result = run({"--png", "shared/LINK.png", "EDIT.BBS"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "zelvik-view: shared/LINK.png: Permission denied\n");
  EXPECT_TRUE(fault::holds(readFile(dir_ / "ROOTS.png"), picture));
  EXPECT_EQ(fault::entriesOf(shared), std::set<std::string>{"LINK.png"});
}

// The how-manyth call of `calls` in a run of `command` in `directory` is
// the first one on the new file that replaces `target` there: under its
// name, or made without one (O_TMPFILE) in that directory and then given
// it.  0 when the run makes no such call.
int firstCallOnTheNewFile(const std::vector<std::string>& command, const fs::path& directory,
                          const fs::path& newFile, const std::string& calls) {
  const fs::path log = directory.string() + ".calls";
  ChildOptions traced;
  traced.command = {strace(),         "-f", "-qq", "-y", "-s", "4096", "-o", log.string(), "-e",
                    "trace=" + calls, "--"};
  traced.command.insert(traced.command.end(), command.begin(), command.end());
  traced.directory = directory;
  static_cast<void>(runChild(traced));
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    if (call.arguments.find(newFile.filename().string()) != std::string::npos ||
        call.arguments.find("O_TMPFILE") != std::string::npos ||
        call.arguments.find("<" + directory.string() + "/#") != std::string::npos)
      return call.nth;
  }
  return 0;
}

// A signal that ends zelvik-view at any step of the replacement, at the
// entry of its call or as it returns, takes the new file with it: the old
// picture or the new one is there, whole, and nothing else.  SIGTERM and
// SIGHUP ask zelvik-view to stop, and it finishes the picture first.
TEST_F(ViewOutput, LeavesNoNewFileWhenASignalEndsItAtAStepOfTheReplacement) {
  REQUIRE_PICTURES();
  REQUIRE_STRACE();
  const std::string old = pictureOf("@X1Fother\r\n");
  const std::string fresh = pictureOf(kBulletin);
  const fs::path newFile = board_ / ".zelvik-OUT.png";
  const std::vector<std::string> view = {ZELVIK_VIEW_PROGRAM, "--png", "OUT.png", "EDIT.BBS"};
  // The steps on the new file: made, locked, given its mode and its name,
  // written, flushed, renamed.
  const char* const kCalls[] = {
      "openat", "flock", "fchmod", "link,linkat", "write", "fsync", "rename,renameat,renameat2"};
  for (const char* calls : kCalls) {
    writeFile(board_ / "OUT.png", old);
    const int nth = firstCallOnTheNewFile(view, board_, newFile, calls);
    if (nth == 0 && std::string(calls).starts_with("link")) continue;  // a file made under its name
    ASSERT_GT(nth, 0) << calls << ": no such call on the new file";
    for (const char* signal : {"QUIT", "PIPE", "TERM", "HUP"}) {
      const std::string what = std::string("SIG") + signal + " at " + calls;
      writeFile(board_ / "OUT.png", old);
      ChildOptions child;
      child.command = {strace(),
                       "-f",
                       "-qq",
                       "-o",
                       "/dev/null",
                       "-e",
                       std::string("trace=") + calls,
                       "-e",
                       std::string("inject=") + calls + ":signal=" + signal + ":when=" + std::to_string(nth),
                       "--"};
      child.command.insert(child.command.end(), view.begin(), view.end());
      child.directory = board_;
      // LeakSanitizer cannot run under a tracer, and says so with status 1.
      const char* asan = std::getenv("ASAN_OPTIONS");
      child.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
      const ChildEnd end = runChild(child);
      EXPECT_TRUE(end.ended) << what;
      // SIGQUIT ends it (strace ends as its child did); SIGPIPE it ignores.
      if (std::string(signal) == "QUIT") {
        EXPECT_EQ(end.signal, SIGQUIT) << what << ": the signal never came";
      } else if (std::string(signal) == "PIPE") {
        EXPECT_EQ(end.status, 0) << what;
      }
      const std::string picture = readFile(board_ / "OUT.png");
      EXPECT_TRUE(picture == old || picture == fresh)
          << what << ": the picture is neither the old one nor the new";
      EXPECT_EQ(fault::entriesOf(board_), (std::set<std::string>{"EDIT.BBS", "OUT.png"})) << what;
    }
  }
}

}  // namespace
