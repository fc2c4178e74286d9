// The system's log, where a failed night is found whatever became of the
// run's own output: mailed, thrown away, or in a scheduler's history.
#pragma once

#include <string_view>

namespace host {

enum class LogPriority { error, warning };

// Whether standard error goes to the system's journal already, as under a
// service whose output the journal takes: a line written there is in the
// log, at the priority that a "<N>" in front of it gives.
bool standardErrorIsTheSystemLog();

// One message in the system log, at `priority`: on POSIX through syslog
// (the journal's /dev/log), tagged "zelvik"; on Windows in the Application
// event log, from the source "Zelvik".  Where no log can be reached, nothing
// is written and the run goes on.
void writeSystemLog(LogPriority priority, std::string_view message);

}  // namespace host
