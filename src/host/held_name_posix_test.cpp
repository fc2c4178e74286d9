// A name resolved once and held on a POSIX host: the rules of the walk that
// the in-memory host has no links for, each on a small tree of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host_files.h"
#include "host_result.h"

namespace {

namespace fs = std::filesystem;
using host::FileError;

constexpr uid_t kNobody = 65534;

class HeldNames : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* temporary = std::getenv("TMPDIR");
    root_ = fs::canonical(temporary ? temporary : "/tmp") / ("zelvik-held-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "real");
    previous_ = fs::current_path();
    fs::current_path(root_);
    put("real/FILE", "real file");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  static void put(const fs::path& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string bytesOf(const host::File& file) {
    std::string bytes(64, '\0');
    const host::Expected<std::size_t> read =
        host::readAt(file, 0, std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(read);
    bytes.resize(read ? *read : 0);
    return bytes;
  }
  static std::string heldBytes(const host::HeldName& name) {
    const host::Expected<host::File> opened = host::openHeld(name, host::Access::read);
    EXPECT_TRUE(opened) << name.text;
    return opened ? bytesOf(*opened) : std::string{};
  }
  fs::path root_;

 private:
  fs::path previous_;
};

struct Resolved {
  const char* name;
  const char* last;  // the last part held
  const char* text;  // the final name, below the test's directory
  bool exists;
};

// Links from the test's directory: relative, absolute, through a directory,
// in the middle and at the end, and ".." after a link, which leaves the
// directory the link led to, as the system's own walk does.
TEST_F(HeldNames, FollowEachLinkToTheFileItLeadsToAndHoldItsDirectory) {
  fs::create_symlink("real/FILE", "relative");
  fs::create_symlink(root_ / "real" / "FILE", "absolute");
  fs::create_symlink("real", "directory");
  fs::create_symlink("directory", "chain");
  fs::create_symlink("real/NEW", "dangling");
  fs::create_directories("real/sub");
  fs::create_symlink("real/sub", "deep");
  const Resolved kCases[] = {
      {"real/FILE", "FILE", "/real/FILE", true},    {"relative", "FILE", "/real/FILE", true},
      {"absolute", "FILE", "/real/FILE", true},     {"directory/FILE", "FILE", "/real/FILE", true},
      {"chain/FILE", "FILE", "/real/FILE", true},   {"./chain/./FILE", "FILE", "/real/FILE", true},
      {"deep/../FILE", "FILE", "/real/FILE", true}, {"directory/MISSING", "MISSING", "/real/MISSING", false},
      {"real/sub/..", ".", "/real", true},
  };
  for (const Resolved& c : kCases) {
    const host::Expected<host::HeldName> held = host::holdName(c.name, true);
    ASSERT_TRUE(held) << c.name << ": " << host::reasonText(held.failure().reason);
    EXPECT_TRUE(held->directory.isOpen()) << c.name;
    EXPECT_EQ(held->last, c.last) << c.name;
    EXPECT_EQ(held->text, root_.string() + c.text) << c.name;
    EXPECT_EQ(held->exists, c.exists) << c.name;
    if (c.exists && std::string(c.last) == "FILE") {
      EXPECT_EQ(heldBytes(*held), "real file") << c.name;
    }
  }
}

struct Refused {
  const char* what;
  const char* name;
  FileError error;
  int code;            // the system's code, 0 for words of the rules' own
  std::string reason;  // the words, where they are the rules' own
};

TEST_F(HeldNames, RefuseLoopsLinksToNothingAndLinksToWhatAProcessHasOpen) {
  fs::create_symlink("loop", "loop");
  fs::create_symlink("real/NEW", "dangling");
  fs::create_symlink("nowhere/FILE", "nowhere-dir");
  fs::create_symlink("real/FILE", "file-as-dir");
  const int other = ::open((root_ / "real" / "FILE").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  const std::string descriptor = "/proc/self/fd/" + std::to_string(other);
  fs::create_symlink(descriptor, "descriptor");
  fs::create_symlink("/dev/stdout", "stdout");
  const std::string kOpenFile =
      "leads through /proc to a file a process has open, which the run does not follow";
  const Refused kCases[] = {
      {"a loop", "loop", FileError::pathNotFound, ELOOP, {}},
      {"a link that leads nowhere", "dangling", FileError::pathNotFound, ENOENT, {}},
      {"a link into a missing directory", "nowhere-dir", FileError::pathNotFound, ENOENT, {}},
      {"a missing directory", "missing/FILE", FileError::pathNotFound, ENOENT, {}},
      {"a file taken for a directory", "file-as-dir/FILE", FileError::pathNotFound, ENOTDIR, {}},
      {"a descriptor other than a standard stream", "descriptor", FileError::accessDenied, 0, kOpenFile},
      {"a descriptor by its name", descriptor.c_str(), FileError::accessDenied, 0, kOpenFile},
      {"standard output by a name of /dev", "stdout", FileError::accessDenied, 0, kOpenFile},
  };
  for (const Refused& c : kCases) {
    const host::Expected<host::HeldName> held = host::holdName(c.name, false);
    ASSERT_EQ(errorOf(held), c.error) << c.what;
    EXPECT_EQ(held.failure().reason.code, c.code) << c.what;
    EXPECT_EQ(held.failure().reason.refusal, c.reason) << c.what;
  }
  ::close(other);
  // /proc's own links name a place in /proc, and are followed.
  const host::Expected<host::HeldName> own = host::holdName("/proc/self/status", false);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->text, "/proc/" + std::to_string(::getpid()) + "/status");
}

// A loop is told from a long chain: as many links as the system follows are
// followed, one more is a loop.
TEST_F(HeldNames, FollowAsManyLinksAsTheSystemDoesAndNoMore) {
  constexpr int kMost = 40;
  fs::create_symlink("real/FILE", "link0");
  for (int i = 1; i <= kMost; ++i)
    fs::create_symlink("link" + std::to_string(i - 1), "link" + std::to_string(i));
  const host::Expected<host::HeldName> longest = host::holdName("link" + std::to_string(kMost - 1), false);
  ASSERT_TRUE(longest);
  EXPECT_EQ(heldBytes(*longest), "real file");
  const host::Expected<host::HeldName> tooLong = host::holdName("link" + std::to_string(kMost), false);
  ASSERT_EQ(errorOf(tooLong), FileError::pathNotFound);
  EXPECT_EQ(tooLong.failure().reason.code, ELOOP);
}

// Once held, the name's directories may be renamed and swapped for links:
// the held name still leads to the file that was looked at.
TEST_F(HeldNames, ReachTheFileThatWasCheckedWhateverIsSwappedInAfterwards) {
  const host::Expected<host::HeldName> held = host::holdName("real/FILE", true);
  ASSERT_TRUE(held);
  fs::rename("real", "moved");
  fs::create_directories("other");
  put("other/FILE", "another file");
  fs::create_symlink("other", "real");
  EXPECT_EQ(heldBytes(*held), "real file");

  // A link put in place of the last part itself is not followed.
  const host::Expected<host::HeldName> again = host::holdName("moved/FILE", true);
  ASSERT_TRUE(again);
  fs::remove("moved/FILE");
  fs::create_symlink(root_ / "other" / "FILE", "moved/FILE");
  EXPECT_EQ(errorOf(host::openHeld(*again, host::Access::read)), FileError::pathNotFound);

  // A missing file is made in the held directory.
  const host::Expected<host::HeldName> missing = host::holdName("moved/NEW", true);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->exists);
  fs::rename("moved", "gone");
  host::Expected<host::File> made = host::createHeld(*missing);
  ASSERT_TRUE(made);
  EXPECT_TRUE(host::closeFile(*made));
  EXPECT_TRUE(fs::exists(root_ / "gone" / "NEW"));
  EXPECT_FALSE(fs::exists(root_ / "other" / "NEW"));
}

// A run as root follows no link of another user in any part of a name, at
// any depth; without the rule the same links are followed.
TEST_F(HeldNames, RefuseAStrangersLinkInAnyPartForARunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as root and give a link to another user";
  fs::create_symlink("real", "directory");
  fs::create_symlink("directory/FILE", "file");
  ASSERT_EQ(::lchown("directory", kNobody, kNobody), 0);
  const std::string kStrangers = "is a symbolic link of another user, which a run as root does not follow";
  for (const char* name : {"directory/FILE", "file"}) {
    const host::Expected<host::HeldName> refused = host::holdName(name, true);
    ASSERT_EQ(errorOf(refused), FileError::accessDenied) << name;
    EXPECT_EQ(refused.failure().reason.refusal, kStrangers) << name;
    const host::Expected<host::HeldName> followed = host::holdName(name, false);
    ASSERT_TRUE(followed) << name;
    EXPECT_EQ(heldBytes(*followed), "real file") << name;
  }
}

// The system's rule for sticky directories that everyone may write (/tmp):
// a link there is followed only by its owner, or where the directory's
// owner owns it too.
TEST_F(HeldNames, FollowTheSystemsRuleForLinksInASharedStickyDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  fs::create_directories("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  fs::create_symlink(root_ / "real" / "FILE", "shared/link");
  ASSERT_EQ(::lchown("shared/link", kNobody, kNobody), 0);
  const host::Expected<host::HeldName> refused = host::holdName("shared/link", false);
  ASSERT_EQ(errorOf(refused), FileError::accessDenied);
  EXPECT_EQ(refused.failure().reason.code, EACCES);
  ASSERT_EQ(::chown("shared", kNobody, kNobody), 0);
  const host::Expected<host::HeldName> followed = host::holdName("shared/link", false);
  ASSERT_TRUE(followed) << host::reasonText(followed.failure().reason);
  EXPECT_EQ(heldBytes(*followed), "real file");
}

}  // namespace
