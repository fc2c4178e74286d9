// A console and process in memory, for the fuzz targets and the tests that
// take a whole run through the run sequence without a terminal: every call
// the run makes is recorded, and the end of the process is an exception that
// the caller of the run catches.  Linked instead of the platform's console,
// never into zelvik.
#pragma once

#include <string>
#include <vector>

#include "host/host_console.h"
#include "host/system_log.h"

namespace host::fake {

// What exitProcess throws instead of ending the process: the run is over,
// with this exit status.  Nothing in the run catches it.
struct ProcessExit {
  int status;
};

// Forgets what was recorded and sets whether standard input and standard
// output are the console (a sysop at the keyboard, standard error on the same
// screen) or not (a scheduler's redirected run).  A key is pressed at once
// whenever the run waits for one.
void resetConsole(bool inputIsConsole, bool outputIsConsole);

// Each console and process call of the run, in order: "start", "clear",
// "line <foreground> <background> <text>", "output <bytes>", "error <bytes>"
// (standard error), "log error <message>" (the system log, at err), "wait", "restore", "exit <status>".
const std::vector<std::string>& consoleCalls();

}  // namespace host::fake
