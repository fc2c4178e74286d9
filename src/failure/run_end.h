// The start and the common end of every run.
#pragma once

#include <string_view>

#include "failure/run_time_error.h"

// Before anything else: memory kept back for the end of the run (without it
// the process ends at once with the status of "Out of memory"), break keys
// off for the run, the console found out.
void startRun();

// Writes the failure report to standard output and the detail line and the
// remedy line ("zelvik: what to do: ...") to standard error (where that is
// the same screen, last, once the console is given back), all three to the
// system log at err, and ends the run with the error's number as the exit
// status.
[[noreturn]] void endRunWithError(const RunTimeError& error);

// The end of a complete run, with one warning line for standard error and
// the system log at err ("zelvik: NAME: REASON" and LF), or none: status 0.
[[noreturn]] void endCompleteRun(std::string_view warning);

// Writes the answer to an option to standard output and ends: status 0, or
// 1 with the system's reason on standard error and in the system log when
// the answer could not be written whole (a full device, a pipe whose reader
// has gone).
[[noreturn]] void endWithAnswer(std::string_view answer);

// Refuses the run before it starts: `line` on standard error and in the
// system log, status 2, and nothing else shown, read or written.
[[noreturn]] void endWithRefusal(std::string_view line);

// The end of every run.  Open files have been released by their owners as the
// run unwound; after a failure at an interactive console the sysop is asked
// for a key; the console is put back as it was found.  Exit status 0 after a
// complete run, the error number after a failure, so that a scheduler can
// tell the two apart.
[[noreturn]] void endRun(std::uint16_t errorNumber);
