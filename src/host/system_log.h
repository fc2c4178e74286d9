// The system's log, where a failed night is found whatever became of the
// run's output: only what the sysop must act on, at err.
#pragma once

#include <string>
#include <string_view>

namespace host {

// As under a service: a line there is logged at the priority of its "<N>".
bool standardErrorIsTheSystemLog();

// Tagged "zelvik" for both programs (one `journalctl -t zelvik -p err`);
// on Windows source "Zelvik", event 1.  No log reached: the run goes on.
void writeSystemLog(std::string_view message);

// The bytes for standard error of `lines` that are logged at err too: led by
// "<3>" where standard error is the journal (as they are when memory is
// gone), else each logged without a leading "zelvik: ", and then `more`.
std::string_view loggedAtErr(std::string_view lines, std::string& journalLines, std::string_view more = {});

}  // namespace host
