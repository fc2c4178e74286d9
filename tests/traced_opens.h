// Which descriptor each file a program opened got, as strace sees it, for a
// program started with some of its standard descriptors closed.  Header only;
// Linux with strace (strace_log.h).
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "run_helper.h"
#include "strace_log.h"

struct TracedOpen {
  std::string name;
  int descriptor = -1;
};

struct TracedRun {
  int status = -1;                 // the exit status, or -1
  std::vector<TracedOpen> opened;  // every open that succeeded, in order
};

// Runs `command` (a program and its arguments) in `directory`, after a
// shell has closed the standard descriptors named in `closed` ("0", "1 2",
// ...), each as `exec N<&-` closes it, with `environment` (NAME=VALUE each)
// on top of the test's own.
inline TracedRun traceOpens(const fs::path& directory, const std::vector<std::string>& command,
                            const std::string& closed, const std::vector<std::string>& environment = {}) {
  const fs::path log = directory.parent_path() / (directory.filename().string() + ".strace");
  std::string closing;
  std::istringstream numbers(closed);
  for (std::string number; numbers >> number;) closing += " " + number + "<&-";
  ChildOptions traced;
  traced.command = {strace(),
                    "-f",
                    "-qq",
                    "-e",
                    "trace=open,openat,creat",
                    "-e",
                    "status=successful",
                    "-o",
                    log.string(),
                    "sh",
                    "-c",
                    "exec" + closing + "; exec \"$0\" \"$@\""};
  traced.command.insert(traced.command.end(), command.begin(), command.end());
  traced.directory = directory;
  traced.output = nullDevice();
  traced.errors = nullDevice();
  // LeakSanitizer cannot run under a tracer, and says so with status 1: the
  // leak check is left to the untraced runs.
  const char* asan = std::getenv("ASAN_OPTIONS");
  traced.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
  traced.environment.insert(traced.environment.end(), environment.begin(), environment.end());
  TracedRun run;
  run.status = runChild(traced).status;
  for (const TracedCall& call : tracedCalls(readFile(log))) {
    // openat(AT_FDCWD, "ZELVIK.CFG", O_RDONLY|O_CLOEXEC) = 3: the name is the first string.
    const std::size_t nameStart = call.arguments.find('"');
    const std::size_t nameEnd = call.arguments.find('"', nameStart + 1);
    if (nameStart == std::string::npos || nameEnd == std::string::npos || call.result.empty()) continue;
    if (call.name != "open" && call.name != "openat" && call.name != "creat") continue;
    run.opened.push_back(
        {call.arguments.substr(nameStart + 1, nameEnd - nameStart - 1), std::stoi(call.result)});
  }
  fs::remove(log);
  return run;
}
