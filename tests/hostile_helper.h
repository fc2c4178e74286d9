// What the tests of a hostile system need beyond fault_helper.h: a run with
// an environment of the test's choosing and, if asked, a program such as
// strace in front of zelvik; a process of the test that holds a lease on a
// file; an overlay mount.
//
// Header only, like fault_helper.h; Linux only.  A run that hangs is killed
// with its process group at the child-process helper's bound, so that it
// fails its test instead of stalling the suite; no test measures a time.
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
#include "strace_log.h"

namespace hostile {

// What a child that is about to _exit says on a pipe, lost if the pipe is
// gone: nothing is left to do about it.  A cast to void does not silence
// the unused result of the fortified read and write of a release build.
inline void regardless(ssize_t) {}

#define REQUIRE_ROOT() \
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to mount"
struct Launch {
  // Put in front of zelvik: a program and its options (strace ...); none
  // runs zelvik alone.
  std::vector<std::string> wrapper;
  // PWD as the sysop's shell would set it; unset when there is none.
  std::optional<std::string> pwd;
};

// `ended` false: killed at the hang bound.
using HostileRun = RunResult;

// zelvik in `directory` (entered as named, through any symbolic link), with
// standard input from the null device and standard output and error caught
// apart, and the test program's environment without PWD, with the one asked
// for.  Safe to call from several threads at once.
inline HostileRun runHostile(const fs::path& directory, const Launch& launch = {}) {
  ChildOptions child;
  child.command = launch.wrapper;
  child.command.emplace_back(ZELVIK_PROGRAM);
  child.directory = directory;
  child.unset = {"PWD"};
  if (launch.pwd) child.environment = {"PWD=" + *launch.pwd};
  return runChild(child);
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

}  // namespace hostile
