// The one reader of the logs strace writes (`strace -f -o LOG`), and strace
// itself.  Each line of such a log is one call of one process: its number,
// the call, its arguments as strace shows them and its result, as in
//   4711  openat(AT_FDCWD, "ZELVIK.CFG", O_RDONLY|O_CLOEXEC) = 3
//   4711  write(1, "Zelvik v1.0\r\n", 13) = -1 EINTR (Interrupted system call) (INJECTED)
// Lines that are no call ("--- SIGTERM {...} ---", "+++ exited with 0 +++")
// are left out.  Header only; Linux.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"

struct TracedCall {
  std::string name;       // "openat"
  int nth = 0;            // the how-manyth call of that name in the log: 1 for the first
  std::string arguments;  // between the parentheses, as strace shows them
  std::string result;     // after " = ": "3", "-1 EINTR (...)", "?"; empty when strace shows none
  bool injected = false;  // strace made it fail or sent a signal at it
  std::string line;       // the whole line
};

inline std::vector<TracedCall> tracedCalls(const std::string& log) {
  std::vector<TracedCall> calls;
  std::map<std::string, int> seen;
  std::size_t start = 0;
  for (std::size_t end; start < log.size(); start = end + 1) {
    end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    const std::size_t pid = line.find_first_not_of("0123456789");
    const std::size_t from = line.find_first_not_of(' ', pid);
    const std::size_t open = line.find('(', from);
    if (pid == 0 || pid == std::string::npos || from == pid || open == std::string::npos) continue;
    TracedCall call;
    call.name = line.substr(from, open - from);
    if (call.name.empty() ||
        call.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      continue;
    call.nth = ++seen[call.name];
    const std::size_t result = line.rfind(") = ");
    if (result != std::string::npos && result > open) {
      call.arguments = line.substr(open + 1, result - open - 1);
      call.result = line.substr(result + 4);
    } else {
      call.arguments = line.substr(open + 1);
    }
    call.injected = line.find(" (INJECTED)") != std::string::npos;
    call.line = line;
    calls.push_back(std::move(call));
  }
  return calls;
}

inline const std::string& strace() {
  static const std::string found = programInPath("strace");
  return found;
}

// strace is there and may trace here (a container may forbid ptrace).
inline bool straceWorks() {
  static const bool works = [] {
    if (strace().empty()) return false;
    ChildOptions probe;
    probe.command = {strace(), "-o", "/dev/null", "true"};
    probe.output = nullDevice();
    probe.errors = nullDevice();
    return runChild(probe).status == 0;
  }();
  return works;
}

#define REQUIRE_STRACE() \
  if (!::straceWorks())  \
  GTEST_SKIP() << "needs strace (apt-get install strace), and ptrace allowed, to inject failures"
