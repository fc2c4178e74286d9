// What each platform's terminal gives the terminal's shared writes
// (host_terminal.cpp): when a write to standard output stops waiting.
#pragma once

#include "host/host_console.h"
#include "host/host_files.h"

namespace host::terminal {

// For OnStop::interrupt, once a stop is requested; for OnStop::carryOn,
// once another stop is requested than those before this call, where the
// platform can tell (nullptr: never).
StopsWaiting stopsWaitingFor(OnStop onStop);

}  // namespace host::terminal
