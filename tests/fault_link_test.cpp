// Names that lead somewhere a bulletin must never be written: a symbolic link
// that another user planted for a run as root, standard output or error by
// another name, a block device.  Each is refused before a byte is written,
// and what the name leads to keeps every byte.  docs/fault-matrix.md lists
// which test shows which case ("Replacing the bulletin").
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"

namespace {

// The detail line's reason when a run as root meets another user's link.
const std::string kStrangersLink = "is a symbolic link of another user, which a run as root does not follow";

// --- A link of another user, followed by root ------------------------------------

struct PlantedCase {
  const char* what;
  std::string link;        // the board's name that is the link
  std::string targetText;  // what the root-owned file it leads to holds
  std::string offset;
};

class PlantedLink : public ::testing::TestWithParam<PlantedCase> {};

// The link's directory is root's, so the kernel's own rule for links in
// sticky directories does not come into it: the refusal is the run's.
TEST_P(PlantedLink, OfAnotherUserIsNotFollowedByARunAsRootAndOneOfRootsIs) {
  const PlantedCase& c = GetParam();
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as root and give a link to another user";
  RunDirectory dir;
  const fs::path board = dir / "board";
  fs::create_directories(board);
  fs::create_directories(dir / "elsewhere");
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "USERS.DAT", exampleUsers());
  writeFile(board / "EDIT.BBS", oldBulletin());
  const fs::path target = dir / "elsewhere" / "ROOTS.FILE";
  writeFile(target, c.targetText);
  backdate(target);
  fs::remove(board / c.link);
  fs::create_symlink(target, board / c.link);
  ASSERT_EQ(::lchown((board / c.link).c_str(), fault::kNobody, fault::kNobody), 0);
  const Stamp targetBefore = stampOf(target);
  const Stamp bulletinBefore = stampOf(board / "EDIT.BBS");
  const std::set<std::string> entries = fault::entriesOf(board);

  const RunResult refused = runZelvik(board);
  EXPECT_EQ(refused.output, failureOutput("Path/File access error", c.offset)) << c.what;
  EXPECT_EQ(refused.errors,
            "zelvik: " + c.link + ": " + kStrangersLink + "\n" +
                (c.offset == "01BA" ? remedy::kUnwritableBulletin : remedy::kUnreadableUserFile))
      << c.what;
  EXPECT_EQ(refused.status, 75) << c.what;
  EXPECT_TRUE(stampOf(target) == targetBefore) << c.what << ": the file the link leads to changed";
  EXPECT_TRUE(stampOf(board / "EDIT.BBS") == bulletinBefore) << c.what << ": the bulletin changed";
  EXPECT_EQ(fs::read_symlink(board / c.link), target) << c.what;
  EXPECT_EQ(fault::entriesOf(board), entries) << c.what;
  EXPECT_EQ(fault::entriesOf(dir / "elsewhere"), std::set<std::string>{"ROOTS.FILE"}) << c.what;

  // The same link of root's own is followed.
  ASSERT_EQ(::lchown((board / c.link).c_str(), 0, 0), 0);
  const RunResult followed = runZelvik(board);
  EXPECT_EQ(followed.output, bannerText()) << c.what;
  EXPECT_EQ(followed.errors, "") << c.what;
  EXPECT_EQ(followed.status, 0) << c.what;
  EXPECT_TRUE(fault::holds(readFile(c.link == "EDIT.BBS" ? target : board / "EDIT.BBS"), exampleBulletin()))
      << c.what;
  EXPECT_EQ(fs::read_symlink(board / c.link), target) << c.what;
}

const PlantedCase kPlantedCases[] = {
    {"the bulletin a link to a file of root's", "EDIT.BBS", "root's own file\n", "01BA"},
    {"the user file a link to a user file of root's", "USERS.DAT", exampleUsers(), "00C8"},
};

INSTANTIATE_TEST_SUITE_P(Runs, PlantedLink, ::testing::ValuesIn(kPlantedCases));

// --- Standard output or error by another name ------------------------------------

struct StreamCase {
  const char* what;
  std::string link;  // where EDIT.BBS leads
  bool errorsLog;    // standard error is the log; standard output otherwise
};

class StreamAsBulletin : public ::testing::TestWithParam<StreamCase> {};

// A log that the run's standard stream appends to: the bulletin written there
// would cut it.  The log keeps its text, followed by exactly what the run
// wrote to that stream.
TEST_P(StreamAsBulletin, IsRefusedAndTheLogKeepsEveryByte) {
  const StreamCase& c = GetParam();
  RunDirectory dir;
  const fs::path board = dir / "board";
  fs::create_directories(board);
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "USERS.DAT", exampleUsers());
  fs::create_symlink(c.link, board / "EDIT.BBS");
  const std::string earlier = "Tue 04:17 the night's events begin\n";
  const fs::path log = dir / "events.log";
  const fs::path other = dir / "other";
  writeFile(log, earlier);
  const std::set<std::string> entries = fault::entriesOf(board);

  // The log opened for appending, as `>>events.log` opens it.
  ChildOptions run = zelvikRun(board, {});
  run.output = appendedTo(c.errorsLog ? other : log);
  run.errors = appendedTo(c.errorsLog ? log : other);
  const int status = runChild(run).status;
  const std::string report = failureOutput("Path/File access error", "01BA");
  const std::string output = readFile(c.errorsLog ? other : log);
  const std::string errors = readFile(c.errorsLog ? log : other);
  EXPECT_EQ(status, 75) << c.what;
  if (c.errorsLog) {
    EXPECT_EQ(output, report) << c.what;
    ASSERT_EQ(errors.substr(0, earlier.size()), earlier) << c.what << ": the log lost its text";
    const std::string added = errors.substr(earlier.size());
    EXPECT_TRUE(added.starts_with("zelvik: EDIT.BBS: ") &&
                added.ends_with("\n" + remedy::kUnwritableBulletin) &&
                added.find('\n') == added.size() - remedy::kUnwritableBulletin.size() - 1)
        << c.what << ": the log got " << added;
  } else {
    EXPECT_EQ(output, earlier + report) << c.what;
    EXPECT_TRUE(errors.starts_with("zelvik: EDIT.BBS: ")) << c.what << ": " << errors;
  }
  EXPECT_EQ(fs::read_symlink(board / "EDIT.BBS"), c.link) << c.what;
  EXPECT_EQ(fault::entriesOf(board), entries) << c.what;
}

const StreamCase kStreamCases[] = {
    {"/dev/stdout", "/dev/stdout", false},
    {"/proc/self/fd/1", "/proc/self/fd/1", false},
    {"/dev/stderr", "/dev/stderr", true},
    {"/proc/self/fd/2", "/proc/self/fd/2", true},
};

INSTANTIATE_TEST_SUITE_P(Runs, StreamAsBulletin, ::testing::ValuesIn(kStreamCases));

// --- A block device ------------------------------------------------------------------

// A loop device over a file of the test's, detached when the test ends.
class LoopDevice {
 public:
  explicit LoopDevice(const fs::path& backing) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    const int file = ::open(backing.c_str(), O_RDWR | O_CLOEXEC);
    if (control < 0 || file < 0) {
      error_ = std::string("no loop devices here (") + std::strerror(errno) + ")";
    }
    // Another program may take the free device first.
    for (int tries = 0; tries < 10 && device_ < 0 && error_.empty(); ++tries) {
      const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) {
        error_ = std::string("no free loop device (") + std::strerror(errno) + ")";
        break;
      }
      path_ = "/dev/loop" + std::to_string(number);
      const int device = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
      if (device < 0) {
        error_ = "cannot open " + path_.string() + " (" + std::strerror(errno) + ")";
      } else if (::ioctl(device, LOOP_SET_FD, file) == 0) {
        device_ = device;
      } else {
        ::close(device);
      }
    }
    if (device_ < 0 && error_.empty()) error_ = "every free loop device was taken first";
    if (control >= 0) ::close(control);
    if (file >= 0) ::close(file);
  }
  ~LoopDevice() {
    if (device_ < 0) return;
    ::ioctl(device_, LOOP_CLR_FD, 0);
    ::close(device_);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool attached() const { return device_ >= 0; }
  const std::string& error() const { return error_; }
  const fs::path& path() const { return path_; }

  // The device's first bytes, as any program opening it reads them.
  std::string start(std::size_t size) const {
    std::string bytes(size, '\0');
    const ssize_t count = ::pread(device_, bytes.data(), size, 0);
    bytes.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return bytes;
  }

 private:
  int device_ = -1;
  fs::path path_;
  std::string error_;
};

TEST(BlockDevice, IsNeverABulletin) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to attach a loop device";
  RunDirectory dir;
  std::string disk;
  for (int i = 0; i < 64; ++i) disk += oldBulletin();
  writeFile(dir / "disk.img", disk);
  const LoopDevice loop(dir / "disk.img");
  if (!loop.attached()) GTEST_SKIP() << loop.error();
  ASSERT_EQ(loop.start(disk.size()), disk);
  const fs::path board = dir / "board";
  fs::create_directories(board);
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "USERS.DAT", exampleUsers());
  fs::create_symlink(loop.path(), board / "EDIT.BBS");

  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, failureOutput("Path/File access error", "01BA"));
  EXPECT_EQ(run.status, 75);
  EXPECT_TRUE(run.errors.starts_with("zelvik: EDIT.BBS: ")) << run.errors;
  EXPECT_TRUE(loop.start(disk.size()) == disk) << "the device's bytes changed";
  EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

}  // namespace
