// What the fault tests need beyond run_helper.h: a run watched to its last
// moment, another user, file systems made for one test, and file stamps.
//
// Header only, so that the tests that use it need no build change.  POSIX
// (Linux) only, as the faults are.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "run_helper.h"

namespace fault {

struct WatchedRun {
  std::string output;                   // standard output
  std::string errors;                   // standard error
  int status = -1;                      // exit status, -1 when killed by a signal
  long peakKiB = 0;                     // peak resident memory of the run
  std::vector<std::string> openAtExit;  // what the process still held besides 0, 1 and 2 as it exited
  bool leftBehind = false;              // a process of the run outlived it
};

inline std::vector<std::string> openDescriptors(pid_t process) {
  std::vector<std::string> open;
  const std::string directory = "/proc/" + std::to_string(process) + "/fd";
  DIR* fds = ::opendir(directory.c_str());
  if (fds == nullptr) return {"cannot list " + directory};
  while (const dirent* entry = ::readdir(fds)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "0" || name == "1" || name == "2") continue;
    char target[4096] = {};
    const ssize_t length = ::readlink((directory + "/" + name).c_str(), target, sizeof target - 1);
    open.push_back(name + " -> " +
                   (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?"));
  }
  ::closedir(fds);
  return open;
}

// zelvik in `directory` like runZelvik, but traced: it is stopped once more
// as it exits, with its files still open, so that what it left open can be
// seen; its peak memory comes from wait4.  It runs in a process group of its
// own, which must be empty afterwards.
inline WatchedRun watchZelvik(const fs::path& directory, void (*beforeExec)() = nullptr) {
  WatchedRun run;
  int pipeEnds[2];
  int errorEnds[2];
  if (::pipe(pipeEnds) != 0 || ::pipe(errorEnds) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(pipeEnds[1], 1);
    ::dup2(errorEnds[1], 2);
    // The run starts with the standard handles only, whatever the test
    // program holds, so that any other handle at its end is its own.
    ::close_range(3, ~0U, 0);
    if (beforeExec != nullptr) beforeExec();
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execl(ZELVIK_PROGRAM, ZELVIK_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ::close(errorEnds[1]);
  bool options = false;
  for (;;) {
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.peakKiB = usage.ru_maxrss;
      break;
    }
    int signal = 0;
    if (!options) {
      // The stop right after exec.
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      options = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      run.openAtExit = openDescriptors(child);
    } else {
      signal = WSTOPSIG(status);  // a signal for the program: pass it on
    }
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  // The end of the output comes only when no process holds the pipes any more.
  readToTheEnd(pipeEnds[0], errorEnds[0], run.output, run.errors);
  ::close(pipeEnds[0]);
  ::close(errorEnds[0]);
  run.leftBehind = ::kill(-child, 0) == 0;
  return run;
}

// Drops root for the run: nobody's user and group, no other groups.  Only
// meaningful when the tests run as root; the run directory must be open to
// nobody.
inline void becomeNobody() {
  constexpr uid_t kNobody = 65534;
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
}

inline bool runningAsRoot() { return ::geteuid() == 0; }

// A file system mounted for one test, unmounted when the test ends.  Only
// root can mount; `error` says why it did not work otherwise.
class Mount {
 public:
  Mount(const fs::path& where, const std::string& options) : where_(where) {
    fs::create_directories(where);
    if (::mount("zelvik-test", where.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::string("cannot mount a tmpfs (") + std::strerror(errno) + ")";
    }
  }
  ~Mount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // From now on the file system takes no change at all.
  bool makeReadOnly() {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string error_;
};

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

// The content and the stamps a file must keep when nothing writes to it:
// its modification time, and its change time, which moves with any change
// to its attributes too.
struct Stamp {
  std::string bytes;
  timespec modified{};
  timespec changed{};
  bool operator==(const Stamp& other) const {
    return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// Without the bytes when `withBytes` is false, for files too large to compare.
inline Stamp stampOf(const fs::path& path, bool withBytes = true) {
  Stamp stamp;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.bytes = withBytes ? readFile(path) : std::to_string(info.st_size);
  stamp.modified = info.st_mtim;
  stamp.changed = info.st_ctim;
  return stamp;
}

// Sets the modification time well into the past, so that a write during a
// run could not keep it by chance.
inline void backdate(const fs::path& path) {
  const timespec times[2] = {{981173106, 0}, {981173106, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace fault
