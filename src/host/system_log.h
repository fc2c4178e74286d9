// The system's log, where a failed night is found whatever became of the
// run's own output: mailed, thrown away, or in a scheduler's history.  It
// holds what the sysop must act on, at priority err, and nothing else: every
// failure of either program, and a bulletin that callers will not see.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Whether standard error goes to the system's journal already, as under a
// service whose output the journal takes: a line written there is in the
// log, at the priority that a "<N>" in front of it gives.
bool standardErrorIsTheSystemLog();

// One message in the system log, at err: on POSIX through syslog (the
// journal's /dev/log), tagged `program`; on Windows in the Application event
// log, from the source "Zelvik", event 1, led by "PROGRAM: " for a program
// other than zelvik.  Where no log can be reached, nothing is written and
// the run goes on.
void writeSystemLog(const char* program, std::string_view message);

// Lines for standard error, each "PROGRAM: ..." and LF, that are to be in
// the system log at err as well.  Where standard error is the journal, each
// line is led by the journal's "<3>" (made in `journalLines`; the lines as
// they are when even that is more memory than is left); elsewhere each is
// logged, without its "PROGRAM: " and its LF, and then `more` (a line
// without LF, or nothing).  Gives the bytes to write to standard error.
std::string_view loggedAtErr(const char* program, std::string_view lines, std::string& journalLines,
                             std::string_view more = {});

}  // namespace host
