// The whole-run helper on a POSIX host: a watched run is traced to its exit.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "run_helper.h"

// Traces a child process from stop to stop until it ends, listing its open descriptors from /proc
// just before it exits, and gives the POSIX side of temporary directories, file stamps and error
// texts. The loop reaps the child itself, so it must pass the status to ChildProcess before the
// result is taken from there.
const HostTraits kHost{.beforeExec = true,
                       .caseSensitiveNames = true,
                       .drives = false,
                       .blankEndedNames = true,
                       .watchedRuns = true,
                       .linuxDevices = true};

RunDirectory::RunDirectory() {
  // mkdtemp writes the chosen name over the six X's in place, so the pattern has to be a writable
  // string.
  std::string pattern = (fs::temp_directory_path() / "zv-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + pattern);
  path_ = pattern;
}

namespace {

std::vector<std::string> openDescriptors(pid_t process) {
  std::vector<std::string> open;
  const std::string directory = "/proc/" + std::to_string(process) + "/fd";
  DIR* fds = ::opendir(directory.c_str());
  if (fds == nullptr) return {"cannot list " + directory};
  while (const dirent* entry = ::readdir(fds)) {
    const std::string name = entry->d_name;
    // Skips the standard streams. The descriptor opendir holds belongs to this process, not the
    // listed one.
    if (name == "." || name == ".." || name == "0" || name == "1" || name == "2") continue;
    char target[4096] = {};
    const ssize_t length = ::readlink((directory + "/" + name).c_str(), target, sizeof target - 1);
    open.push_back(name + " -> " +
                   (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?"));
  }
  ::closedir(fds);
  return open;
}

std::int64_t nanoseconds(const timespec& time) {
  // Widened before multiplying, so 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

WatchedRun watchZelvik(const fs::path& directory, const RunOptions& options) {
  WatchedRun run;
  ChildOptions traced = zelvikRun(directory, options);
  traced.traced = true;
  ChildProcess child(traced);
  if (!child.started()) return run;
  const auto pid = static_cast<pid_t>(child.id());
  bool traceOptionsSet = false;
  for (;;) {
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      child.endedAs(status, usage.ru_maxrss);
      break;
    }
    // Zero continues the child without delivering a signal, so the trap stops never reach the
    // program.
    int signal = 0;
    if (!traceOptionsSet) {
      // The stop right after exec.
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      traceOptionsSet = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      // At this stop status is 0x6057F, hence 0x605 after the shift. The descriptors are still
      // open here; once the process is gone, /proc has none to list.
      run.openAtExit = openDescriptors(pid);
    } else {
      signal = WSTOPSIG(status);  // a signal for the program: pass it on
    }
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  static_cast<RunResult&>(run) = child.finish();
  // Signal 0 only asks whether process group pid still has a member; the child itself is already
  // reaped.
  run.leftBehind = ::kill(-pid, 0) == 0;
  return run;
}

Stamp stampOf(const fs::path& path, bool withBytes) {
  Stamp stamp;
  struct stat info {};
  // A path that cannot be examined gives the default stamp.
  if (::stat(path.c_str(), &info) != 0) return stamp;
  // A directory has its stamps only.
  if (S_ISREG(info.st_mode)) stamp.bytes = withBytes ? readFile(path) : std::to_string(info.st_size);
  stamp.modified = nanoseconds(info.st_mtim);
  stamp.changed = nanoseconds(info.st_ctim);
  return stamp;
}

void backdate(const fs::path& path) {
  // Access time, then modification time. The change time cannot be set and becomes the present.
  const timespec times[2] = {{981173106, 0}, {981173106, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// POSIX reports ENOENT for a missing file and a missing directory alike, so both reasons match.
std::string systemReasonNoFile() { return std::strerror(ENOENT); }
std::string systemReasonNoPath() { return std::strerror(ENOENT); }
