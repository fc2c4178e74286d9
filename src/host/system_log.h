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
// journal's /dev/log), tagged "zelvik" for both programs, so that one
// `journalctl -t zelvik -p err` shows all a night's failures; on Windows in
// the Application event log, from the source "Zelvik", event 1.  Where no
// log can be reached, nothing is written and the run goes on.
void writeSystemLog(std::string_view message);

// Lines for standard error, each ended by LF, that are to be in the system
// log at err as well.  Where standard error is the journal, each line is led
// by the journal's "<3>" (made in `journalLines`; the lines as they are when
// even that is more memory than is left); elsewhere each is logged, without
// its LF and without a leading "zelvik: ", which the tag says (zelvik-view's
// "zelvik-view: " stays), and then `more` (a line without LF, or nothing).
// Gives the bytes to write to standard error.
std::string_view loggedAtErr(std::string_view lines, std::string& journalLines, std::string_view more = {});

}  // namespace host
