// zelvik-view started on a POSIX host with its standard streams where a test
// wants them: a pipe, a pseudo-terminal, a file, the null device.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"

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

// Starts zelvik-view through the child-process helper, as a sysop's shell
// would: every signal at its default action and none blocked, whatever the
// test runner has.  The test finishes it (ChildProcess::finish).
ChildProcess startView(const ViewStart& start);
