// What the tests of a hostile system need beyond fault_helper.h: a run with
// an environment of the test's choosing and, if asked, a program such as
// strace in front of zelvik; a process of the test that holds a lease on a
// file; an overlay mount.
//
// Header only, like fault_helper.h; Linux only.  A run that has not ended
// after two minutes is killed with its process group, so that a run that
// hangs fails its test instead of stalling the suite; no test measures a
// time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fault_helper.h"
#include "run_helper.h"

extern char** environ;

namespace hostile {

// What a child that is about to _exit says on a pipe, lost if the pipe is
// gone: nothing is left to do about it.  A cast to void does not silence
// the unused result of the fortified read and write of a release build.
inline void regardless(ssize_t) {}

// The full name of a program found in PATH, or "" where it is not there.
inline std::string programInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= directories.size();) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

inline const std::string& strace() {
  static const std::string found = programInPath("strace");
  return found;
}

// strace is there and may trace here (a container may forbid ptrace).
inline bool straceWorks() {
  static const bool works =
      !strace().empty() && std::system((strace() + " -o /dev/null true >/dev/null 2>&1").c_str()) == 0;
  return works;
}

#define REQUIRE_ROOT() \
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount"
#define REQUIRE_STRACE()       \
  if (!hostile::straceWorks()) \
  GTEST_SKIP() << "needs strace (apt-get install strace), and ptrace allowed, to inject failures"

struct Launch {
  // Put in front of zelvik: a program and its options (strace ...); none
  // runs zelvik alone.
  std::vector<std::string> wrapper;
  // PWD as the sysop's shell would set it; unset when there is none.
  std::optional<std::string> pwd;
};

struct HostileRun : RunResult {
  bool hung = false;  // killed after the two minutes
};

// The test program's environment without PWD, and with the one asked for.
inline std::vector<std::string> environmentFor(const Launch& launch) {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "PWD=", 4) != 0) variables.emplace_back(*variable);
  }
  if (launch.pwd) variables.push_back("PWD=" + *launch.pwd);
  return variables;
}

inline std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// zelvik in `directory` (entered as named, through any symbolic link), with
// standard input from the null device and standard output and error caught
// apart.  Safe to call from several threads at once: the child does nothing
// but what is safe between fork and exec.
inline HostileRun runHostile(const fs::path& directory, const Launch& launch = {}) {
  std::vector<std::string> command = launch.wrapper;
  command.emplace_back(ZELVIK_PROGRAM);
  std::vector<std::string> variables = environmentFor(launch);
  const std::vector<char*> argv = pointersTo(command);
  const std::vector<char*> envp = pointersTo(variables);
  const std::string where = directory.string();

  HostileRun run;
  int output[2];
  int errors[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return run;
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::chdir(where.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(output[1], 1);
    ::dup2(errors[1], 2);
    ::close(input);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  ::close(errors[1]);
  if (child < 0) {
    ::close(output[0]);
    ::close(errors[0]);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  if (!readToTheEnd(output[0], errors[0], run.output, run.errors, deadline)) {
    run.hung = true;
    ::kill(-child, SIGKILL);
  }
  ::close(output[0]);
  ::close(errors[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) && !run.hung ? WEXITSTATUS(status) : -1;
  return run;
}

// The example board: ZELVIK.CFG naming USERS.DAT and EDIT.BBS beside it.
inline void exampleBoard(const fs::path& directory) {
  writeFile(directory / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(directory / "USERS.DAT", ::exampleUsers());
}

// The example users `times` over, and their bulletin: the same shares, so
// the same percentages and bars, with counts `times` as large.
inline std::string exampleUsers(int times) {
  std::string users;
  for (int i = 0; i < times; ++i) users += ::exampleUsers();
  return users;
}

inline std::string exampleBulletin(int times) {
  std::string bulletin = ::exampleBulletin();
  for (const int count : {10, 30, 60}) {
    // The count field: six columns, the number at their right.
    const auto field = [](int number) {
      const std::string digits = std::to_string(number);
      return "@X1B" + std::string(6 - std::min<std::size_t>(digits.size(), 6), ' ') + digits + " @X19";
    };
    const std::string before = field(count);
    const std::string after = field(count * times);
    const std::size_t at = bulletin.find(before);
    if (at != std::string::npos) bulletin.replace(at, before.size(), after);
  }
  return bulletin;
}

// A lease on `file` held by a process of the test.  The process takes the
// lease at once and learns of its break by the signal F_SETSIG names; when
// `giveUpAfterBreak`, it gives the lease up 200 ms after the break, as a
// file server does once it has written back what it held.
class LeaseHolder {
 public:
  LeaseHolder(const fs::path& file, int type, bool giveUpAfterBreak) {
    int report[2];
    int done[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    if (::pipe2(done, O_CLOEXEC) != 0) {
      ::close(report[0]);
      ::close(report[1]);
      return;
    }
    const std::string path = file.string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(done[1]);
      hold(path, type, giveUpAfterBreak, report[1], done[0]);
    }
    ::close(report[1]);
    ::close(done[0]);
    report_ = report[0];
    done_ = done[1];
    char answer = 0;
    int error = 0;
    if (::read(report_, &answer, 1) == 1 && answer == 'y') {
      holding_ = true;
    } else if (answer == 'n' && ::read(report_, &error, sizeof error) == sizeof error) {
      error_ = std::string("cannot take a lease (") + std::strerror(error) + ")";
    } else {
      error_ = "the lease holder did not start";
    }
  }
  ~LeaseHolder() { static_cast<void>(finish()); }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  bool holding() const { return holding_; }
  const std::string& error() const { return error_; }

  // Ends the holder; whether its lease was broken while it held it.
  bool finish() {
    if (pid_ <= 0) return broken_;
    ::close(done_);
    char answer = 0;
    broken_ = ::read(report_, &answer, 1) == 1 && answer == 'b';
    ::close(report_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return broken_;
  }

 private:
  [[noreturn]] static void hold(const std::string& path, int type, bool giveUpAfterBreak, int report,
                                int done) {
    const int signal = SIGRTMIN + 1;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    const int breaks = ::signalfd(-1, &set, SFD_CLOEXEC);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (breaks < 0 || file < 0 || ::fcntl(file, F_SETSIG, signal) != 0 ||
        ::fcntl(file, F_SETLEASE, type) != 0) {
      const int error = errno;
      regardless(::write(report, "n", 1));
      regardless(::write(report, &error, sizeof error));
      ::_exit(1);
    }
    regardless(::write(report, "y", 1));
    bool broken = false;
    for (;;) {
      pollfd waits[2] = {{breaks, POLLIN, 0}, {done, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (waits[0].revents != 0) {
        signalfd_siginfo info{};
        regardless(::read(breaks, &info, sizeof info));
        broken = true;
        if (giveUpAfterBreak) {
          ::usleep(200 * 1000);
          ::fcntl(file, F_SETLEASE, F_UNLCK);
        }
      }
      if (waits[1].revents != 0) break;
    }
    regardless(::write(report, broken ? "b" : "k", 1));
    ::_exit(0);
  }

  pid_t pid_ = -1;
  int report_ = -1;
  int done_ = -1;
  bool holding_ = false;
  bool broken_ = false;
  std::string error_;
};

// An overlay of `lower` under `upper` (with `work` beside it) at `where`, as
// a container's root is; unmounted when the test ends.
class OverlayMount {
 public:
  OverlayMount(const fs::path& where, const fs::path& lower, const fs::path& upper, const fs::path& work)
      : where_(where) {
    fs::create_directories(where);
    fs::create_directories(upper);
    fs::create_directories(work);
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (::mount("overlay", where.c_str(), "overlay", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::string("cannot mount an overlay (") + std::strerror(errno) + ")";
    }
  }
  ~OverlayMount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  OverlayMount(const OverlayMount&) = delete;
  OverlayMount& operator=(const OverlayMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace hostile
