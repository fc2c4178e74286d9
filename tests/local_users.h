// Two local users of a test's own, as a shared board has them: the board's
// user, who runs Zelvik, and a stranger in the same group (another door
// program's user, say).  Made with useradd for one test and removed again
// with it, under names of that test process alone, so that tests side by
// side do not meet.  Root only; Linux.  Header only.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "child_process.h"
#include "fault_helper.h"

struct LocalUser {
  std::string name;
  uid_t uid = 0;
};

class LocalUsers {
 public:
  LocalUsers() {
    if (!fault::runningAsRoot()) {
      error_ = "needs root to make users of the test's own";
      return;
    }
    const std::string useradd = programInPath("useradd");
    const std::string groupadd = programInPath("groupadd");
    if (useradd.empty() || groupadd.empty()) {
      error_ = "needs useradd and groupadd (passwd)";
      return;
    }
    const std::string suffix = std::to_string(::getpid());
    group_ = "zvg" + suffix;
    if (!ran({groupadd, group_})) return;
    groupMade_ = true;
    board.name = "zvb" + suffix;
    stranger.name = "zvs" + suffix;
    for (LocalUser* user : {&board, &stranger}) {
      if (!ran({useradd, "-M", "-N", "-g", group_, "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                user->name}))
        return;
      made_.push_back(user->name);
      const passwd* entry = ::getpwnam(user->name.c_str());
      if (entry == nullptr) {
        error_ = "useradd made no " + user->name;
        return;
      }
      user->uid = entry->pw_uid;
    }
    const group* entry = ::getgrnam(group_.c_str());
    if (entry == nullptr) {
      error_ = "groupadd made no " + group_;
      return;
    }
    gid = entry->gr_gid;
    ready_ = true;
  }
  ~LocalUsers() {
    const std::string userdel = programInPath("userdel");
    const std::string groupdel = programInPath("groupdel");
    for (const std::string& name : made_) static_cast<void>(ran({userdel, name}));
    if (groupMade_) static_cast<void>(ran({groupdel, group_}));
  }
  LocalUsers(const LocalUsers&) = delete;
  LocalUsers& operator=(const LocalUsers&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  LocalUser board;
  LocalUser stranger;
  gid_t gid = 0;  // the group both are in

 private:
  bool ran(const std::vector<std::string>& command) {
    ChildOptions options;
    options.command = command;
    const ChildEnd end = runChild(options);
    if (end.status == 0) return true;
    if (error_.empty()) error_ = command.front() + " failed: " + end.errors;
    return false;
  }

  std::string group_;
  bool groupMade_ = false;
  std::vector<std::string> made_;
  bool ready_ = false;
  std::string error_;
};

#define REQUIRE_LOCAL_USERS(users) \
  if (!(users).ready()) GTEST_SKIP() << (users).error()

namespace users {

// Who the next run becomes, for the hook before its exec, which takes no
// argument.
inline uid_t& chosenUid() {
  static uid_t uid = 0;
  return uid;
}
inline gid_t& chosenGid() {
  static gid_t gid = 0;
  return gid;
}

inline void becomeChosen() {
  const gid_t group = chosenGid();
  if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(chosenUid()) != 0) ::_exit(126);
}

// zelvik as `user` of the group `gid`, through the copy every user reaches.
inline RunOptions as(const LocalUser& user, gid_t gid, RunOptions options = {}) {
  options = fault::asNobody(options);
  chosenUid() = user.uid;
  chosenGid() = gid;
  options.beforeExec = becomeChosen;
  return options;
}

// A process of `user`'s that holds `file` open for reading and locked
// (flock, LOCK_EX) until the test ends it: the lock anyone who may read a
// file can take.  `opened` says whether it could open the file at all.
class LockHeldBy {
 public:
  LockHeldBy(const LocalUser& user, gid_t gid, const fs::path& file) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    process_ = ::fork();
    if (process_ == 0) {
      ::close(ready[0]);
      if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(user.uid) != 0) ::_exit(126);
      const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      const char answer = held >= 0 && ::flock(held, LOCK_EX) == 0 ? 'y' : 'n';
      static_cast<void>(::write(ready[1], &answer, 1));
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    locked_ = process_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LockHeldBy() {
    if (process_ <= 0) return;
    ::kill(process_, SIGKILL);
    ::waitpid(process_, nullptr, 0);
  }
  LockHeldBy(const LockHeldBy&) = delete;
  LockHeldBy& operator=(const LockHeldBy&) = delete;

  bool locked() const { return locked_; }

 private:
  pid_t process_ = -1;
  bool locked_ = false;
};

}  // namespace users
