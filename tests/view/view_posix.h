// zelvik-view started on a POSIX host with its standard streams where a test
// wants them: a pipe, a pseudo-terminal, a file, the null device.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ViewStart {
  std::vector<std::string> arguments;
  std::string directory;  // where it starts; empty: where the test runs
  int input = -1;         // standard input; -1: the null device
  int output = -1;        // standard output; -1: the null device
  int error = -1;         // standard error; -1: the same as standard output
  // The locale: LANG, with LC_ALL and every other LC_ variable unset; empty
  // for LC_ALL=C.UTF-8.  `environment` comes on top, NAME=VALUE each.
  std::string lang;
  std::vector<std::string> environment;
  bool terminal = false;      // `output` is a terminal to be the controlling one
  bool ignoreHangup = false;  // started with SIGHUP ignored, as nohup does
};

// Starts zelvik-view as a sysop's shell would: the stop signals and SIGPIPE
// at their default action and none blocked, whatever the test runner has.
pid_t startView(const ViewStart& start);

struct ViewEnd {
  bool ended = false;      // before the time was up; killed otherwise
  int status = -1;         // the exit status, or -1
  int signal = 0;          // the signal that ended it, or 0
  long peakMemoryKiB = 0;  // the most memory it held at once
};

ViewEnd waitForView(pid_t child, std::chrono::seconds limit = std::chrono::seconds(60));
