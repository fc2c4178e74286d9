// Runs of zelvik, or of a program that runs it (strace), with standard output
// and error in files of their own: many at once, as several boards' nightly
// jobs may run, or one with standard output a log it appends to.  Header
// only; Linux, as the fault tests are.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

// Started without a copy of the test program's memory map, which for a test
// program built with the sanitizers takes longer to copy than a run takes.
inline pid_t spawnCommand(const Command& command, char* const* argv, int mode) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, command.output.c_str(), mode, 0644);
  ::posix_spawn_file_actions_addopen(&actions, 2, command.errors.c_str(), mode, 0644);
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  ::posix_spawn_file_actions_addchdir_np(&actions, command.directory.c_str());
  pid_t child = -1;
  if (::posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) != 0) child = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  return child;
}

// Starts it with standard input from the null device.  A traced one stops at
// its exec for the caller (PTRACE_TRACEME).
inline pid_t startCommand(const Command& command, bool traced = false) {
  std::vector<char*> argv;
  for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int mode = O_WRONLY | O_CREAT | (command.append ? O_APPEND : O_TRUNC);
  if (!traced && command.beforeExec == nullptr) return spawnCommand(command, argv.data(), mode);
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int input = ::open("/dev/null", O_RDONLY);
  const int output = ::open(command.output.c_str(), mode, 0644);
  const int errors = ::open(command.errors.c_str(), mode, 0644);
  if (input < 0 || output < 0 || errors < 0 || ::chdir(command.directory.c_str()) != 0) ::_exit(127);
  ::dup2(input, 0);
  ::dup2(output, 1);
  ::dup2(errors, 2);
  ::close_range(3, ~0U, 0);
  if (command.beforeExec != nullptr) command.beforeExec();
  if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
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
inline fs::path programOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const fs::path candidate = fs::path(directories.substr(start, end - start)) / name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}
