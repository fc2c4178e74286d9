// Which descriptor each file a program opened got, as strace sees it, for a
// program started with some of its standard descriptors closed.  Header only;
// POSIX (Linux) with strace.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.h"

struct TracedOpen {
  std::string name;
  int descriptor = -1;
};

struct TracedRun {
  int status = -1;                 // the exit status, or -1
  std::vector<TracedOpen> opened;  // every open that succeeded, in order
};

inline bool straceInstalled() { return ::access("/usr/bin/strace", X_OK) == 0; }

// Runs `command` (a program and its arguments, none holding a quote) in
// `directory`, after a shell has closed the standard descriptors named in
// `closed` ("0", "1 2", ...), each as `exec N<&-` closes it.
inline TracedRun traceOpens(const fs::path& directory, const std::vector<std::string>& command,
                            const std::string& closed) {
  const fs::path log = directory.parent_path() / (directory.filename().string() + ".strace");
  std::string closing;
  std::istringstream numbers(closed);
  for (std::string number; numbers >> number;) closing += " " + number + "<&-";
  // LeakSanitizer cannot run under a tracer, and says so with status 1: the
  // leak check is left to the untraced runs.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string sanitizer = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  std::string line = "cd '" + directory.string() + "' && ASAN_OPTIONS='" + sanitizer + "' " +
                     "strace -f -qq -e trace=open,openat,creat " + "-e status=successful -o '" +
                     log.string() + "' sh -c 'exec" + closing + "; exec \"$0\" \"$@\"'";
  for (const std::string& word : command) line += " '" + word + "'";
  line += " </dev/null >/dev/null 2>&1";
  TracedRun run;
  const int status = std::system(line.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Lines such as `4711 openat(AT_FDCWD, "ZELVIK.CFG", O_RDONLY|O_CLOEXEC) = 3`.
  std::istringstream lines(readFile(log));
  for (std::string entry; std::getline(lines, entry);) {
    const std::size_t call = entry.find_first_of('(');
    const std::size_t nameStart = entry.find('"', call);
    const std::size_t nameEnd = entry.find('"', nameStart + 1);
    const std::size_t result = entry.rfind(") = ");
    if (call == std::string::npos || nameStart == std::string::npos || nameEnd == std::string::npos ||
        result == std::string::npos)
      continue;
    const std::string before = entry.substr(0, call);
    const std::string callName = before.substr(before.find_last_of(' ') + 1);  // after the process number
    if (callName != "open" && callName != "openat" && callName != "creat") continue;
    run.opened.push_back(
        {entry.substr(nameStart + 1, nameEnd - nameStart - 1), std::stoi(entry.substr(result + 4))});
  }
  fs::remove(log);
  return run;
}
