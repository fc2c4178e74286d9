// The whole-run helper on a POSIX host: fork and exec, a pipe each for
// standard output and error; a watched run is traced to its exit.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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

#include "run_helper.h"

const HostTraits kHost{.beforeExec = true,
                       .caseSensitiveNames = true,
                       .drives = false,
                       .blankEndedNames = true,
                       .watchedRuns = true,
                       .linuxDevices = true};

RunDirectory::RunDirectory() {
  std::string pattern = (fs::temp_directory_path() / "zv-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + pattern);
  path_ = pattern;
}

namespace {

struct Child {
  pid_t pid = -1;
  int output = -1;  // the read ends of the child's standard output and error
  int errors = -1;
};

// zelvik in `directory` with standard input from the null device.  Output
// through pipes, not files, so that a file-size limit set for the run does
// not cut the report.  A traced child runs in a process group of its own with
// the standard handles only, whatever the test program holds, so that any
// other handle at its end is its own.
Child startZelvik(const fs::path& directory, const RunOptions& options, bool traced) {
  int output[2];
  int errors[2];
  if (::pipe(output) != 0) return {};
  if (::pipe(errors) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return {};
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (traced) ::setpgid(0, 0);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
    for (const int end : {input, output[0], output[1], errors[0], errors[1]}) ::close(end);
    if (traced) ::close_range(3, ~0U, 0);
    if (options.beforeExec != nullptr) options.beforeExec();
    std::vector<char*> argv{const_cast<char*>(ZELVIK_PROGRAM)};
    for (const auto& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(ZELVIK_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(errors[1]);
  return {child, output[0], errors[0]};
}

// Both pipes to their ends; closed after.  The end comes only when no
// process holds a pipe any more.
void readOutput(Child& child, RunResult& result) {
  readToTheEnd(child.output, child.errors, result.output, result.errors);
  ::close(child.output);
  ::close(child.errors);
  child.output = child.errors = -1;
}

std::vector<std::string> openDescriptors(pid_t process) {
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

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

bool readToTheEnd(int output, int errors, std::string& outputText, std::string& errorsText,
                  std::chrono::steady_clock::time_point deadline) {
  pollfd ends[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* texts[2] = {&outputText, &errorsText};
  const bool patient = deadline == std::chrono::steady_clock::time_point::max();
  for (int open = 2; open > 0;) {
    int wait = -1;
    if (!patient) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    const int ready = ::poll(ends, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(ends[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        ends[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  Child child = startZelvik(directory, options, false);
  if (child.pid < 0) return {};
  RunResult result;
  readOutput(child, result);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.status == 0) keepBulletins(directory);
  return result;
}

WatchedRun watchZelvik(const fs::path& directory, const RunOptions& options) {
  WatchedRun run;
  Child child = startZelvik(directory, options, true);
  if (child.pid < 0) return run;
  bool traceOptionsSet = false;
  for (;;) {
    int status = 0;
    rusage usage{};
    if (::wait4(child.pid, &status, 0, &usage) != child.pid) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.peakKiB = usage.ru_maxrss;
      break;
    }
    int signal = 0;
    if (!traceOptionsSet) {
      // The stop right after exec.
      ::ptrace(PTRACE_SETOPTIONS, child.pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
      traceOptionsSet = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      run.openAtExit = openDescriptors(child.pid);
    } else {
      signal = WSTOPSIG(status);  // a signal for the program: pass it on
    }
    ::ptrace(PTRACE_CONT, child.pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  readOutput(child, run);
  run.leftBehind = ::kill(-child.pid, 0) == 0;
  return run;
}

Stamp stampOf(const fs::path& path, bool withBytes) {
  Stamp stamp;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return stamp;
  // A directory has its stamps only.
  if (S_ISREG(info.st_mode)) stamp.bytes = withBytes ? readFile(path) : std::to_string(info.st_size);
  stamp.modified = nanoseconds(info.st_mtim);
  stamp.changed = nanoseconds(info.st_ctim);
  return stamp;
}

void backdate(const fs::path& path) {
  const timespec times[2] = {{981173106, 0}, {981173106, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  const int failed = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
  if (failed != 0) throw std::runtime_error("cannot set " + name + ": " + std::strerror(errno));
}

std::string systemReasonNoFile() { return std::strerror(ENOENT); }
std::string systemReasonNoPath() { return std::strerror(ENOENT); }
