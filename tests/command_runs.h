// Runs of zelvik, or of a program that runs it (strace), with standard output
// and error in files of their own: many at once, as several boards' nightly
// jobs may run, or one with standard output a log it appends to.  Header
// only; Linux, as the fault tests are.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"

namespace fs = std::filesystem;

struct Command {
  std::vector<std::string> arguments;  // the program, then its arguments
  fs::path directory;                  // where it starts
  fs::path output;                     // standard output
  fs::path errors;                     // standard error
  bool append = false;                 // both opened for appending, not emptied
  void (*beforeExec)() = nullptr;      // the sysop's own setup (a umask, a limit)
};

// The exit status, or -1 when it did not exit (a signal ended it).
inline int exitStatus(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1; }

// Started by the child-process helper with standard input from the null
// device, and left to the caller to wait for.  A traced one stops at its exec
// for the caller (PTRACE_TRACEME).
inline pid_t startCommand(const Command& command, bool traced = false) {
  ChildOptions child;
  child.command = command.arguments;
  child.directory = command.directory;
  child.output = command.append ? appendedTo(command.output) : toFile(command.output);
  child.errors = command.append ? appendedTo(command.errors) : toFile(command.errors);
  child.beforeExec = command.beforeExec;
  child.traced = traced;
  ChildProcess process(child);
  return static_cast<pid_t>(process.release());
}

inline int waitFor(pid_t child) {
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

inline int runCommand(const Command& command) { return waitFor(startCommand(command)); }

// Every command, `atOnce` of them running at a time; their wait statuses, in
// the order of the commands.
inline std::vector<int> runAll(const std::vector<Command>& commands, std::size_t atOnce) {
  std::vector<int> statuses(commands.size(), -1);
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  while (next < commands.size() || !running.empty()) {
    while (next < commands.size() && running.size() < std::max<std::size_t>(atOnce, 1)) {
      running[startCommand(commands[next])] = next;
      ++next;
    }
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, 0);
    if (done < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto found = running.find(done);
    if (found == running.end()) continue;
    statuses[found->second] = status;
    running.erase(found);
  }
  return statuses;
}

inline std::size_t processors() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

// A program on the PATH, or an empty path.
inline fs::path programOnPath(const std::string& name) { return programInPath(name); }
