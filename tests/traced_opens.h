// Which descriptor each file a program opened got, as strace sees it, for a
// program started with some of its standard descriptors closed.  Header only;
// POSIX (Linux) with strace.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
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
  std::string line = "cd '" + directory.string() + "' && strace -f -qq -e trace=open,openat,creat " +
                     "-e status=successful -o '" + log.string() + "' sh -c 'exec" + closing +
                     "; exec \"$0\" \"$@\"'";
  for (const std::string& word : command) line += " '" + word + "'";
  line += " </dev/null >/dev/null 2>&1";
  TracedRun run;
  const int status = std::system(line.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::regex opened(R"re((?:open|openat|creat)\((?:[^,"]*, )?"([^"]*)".*\) = (\d+))re");
  std::istringstream lines(readFile(log));
  for (std::string entry; std::getline(lines, entry);) {
    std::smatch match;
    if (std::regex_search(entry, match, opened)) run.opened.push_back({match[1], std::stoi(match[2])});
  }
  fs::remove(log);
  return run;
}
