// What the fault tests need beyond run_helper.h: another user, file systems
// made for one test (mount_helper.h), files that fill them; and, under the names these tests
// have always used, the watched run and the file stamps of run_helper.h.
//
// Header only, so that the tests that use it need no build change.  POSIX
// (Linux) only, as the faults are.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mount_helper.h"
#include "run_helper.h"

namespace fault {

using ::backdate;
using ::Stamp;
using ::stampOf;
using ::WatchedRun;

// zelvik in `directory`, traced to its exit (run_helper.h).
inline WatchedRun watchZelvik(const fs::path& directory, void (*beforeExec)() = nullptr) {
  return ::watchZelvik(directory, RunOptions{{}, beforeExec});
}

// The user and group nobody, the other user of the tests run as root.
constexpr uid_t kNobody = 65534;

// Drops root for the run: nobody's user and group, no other groups.  Only
// meaningful when the tests run as root; the run directory must be open to
// nobody.
inline void becomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

// The built zelvik lies in the build tree, which nobody may not be able to
// reach: a clone in /root, or in a directory of mode 0700 as mktemp -d makes
// one.  So a run as nobody runs a copy, made once per test program in a
// directory of the temporary directory that every user may enter, and
// removed as the program ends.
class ReachableCopy {
 public:
  explicit ReachableCopy(const fs::path& program) {
    std::string pattern = (fs::temp_directory_path() / "zv-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    std::error_code failed;
    fs::copy_file(program, directory_ / program.filename(), failed);
    if (!failed && ::chmod(directory_.c_str(), 0755) == 0 &&
        ::chmod((directory_ / program.filename()).c_str(), 0755) == 0)
      path_ = directory_ / program.filename();
  }
  ~ReachableCopy() {
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }
  ReachableCopy(const ReachableCopy&) = delete;
  ReachableCopy& operator=(const ReachableCopy&) = delete;
  // Empty when the copy could not be made.
  const fs::path& path() const { return path_; }

 private:
  fs::path directory_;
  fs::path path_;
};

// zelvik as nobody, through the copy nobody can reach.
inline RunOptions asNobody(RunOptions options = {}) {
  static const ReachableCopy copy(ZELVIK_PROGRAM);
  if (copy.path().empty()) ADD_FAILURE() << "cannot copy " << ZELVIK_PROGRAM << " where nobody can reach it";
  options.beforeExec = becomeNobody;
  options.program = copy.path();
  return options;
}

// The sysop's umask that takes every write permission away, set for the run
// as the setup under test: the product must cope with it, not set its own.
inline void readOnlyUmask() { ::umask(0222); }

// Whether a file holds exactly the bytes expected; when not, how long it is
// and where it first differs, which says more than a dump of both.
inline ::testing::AssertionResult holds(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", the first difference at byte " << at;
}

// The names in `directory`, hidden ones too: what a run leaves behind shows.
inline std::set<std::string> entriesOf(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// What stat says of the file a name leads to; all zero when there is none.
inline struct stat statOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

// Creates empty files in `directory` until the file system has no inode left.
inline bool useUpInodes(const fs::path& directory) {
  for (int i = 0; i < 100000; ++i) {
    const int file =
        ::open((directory / ("filler-" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0) return errno == ENOSPC;
    ::close(file);
  }
  return false;
}

// Writes into `file` until the file system has no block left.
inline bool useUpSpace(const fs::path& file) {
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return false;
  const std::string block(4096, 'f');
  for (;;) {
    if (::write(out, block.data(), block.size()) < 0) {
      const bool full = errno == ENOSPC;
      ::close(out);
      return full;
    }
  }
}

}  // namespace fault
