// The detail line of a failed run.
//
// The report on standard output keeps its bytes exactly; beside it, one line
// on standard error tells the sysop which file the run was at and why, the
// way every Unix tool does: "zelvik: data/USERS.DAT: Permission denied".  It
// is made from the error alone, once the run has ended.
#pragma once

#include <string>
#include <string_view>

#include "failure/run_time_error.h"

// "zelvik: NAME: REASON" and a line end (LF), every byte of the name and the
// reason that a terminal would not show as itself written as an escape.
std::string failureDetail(const RunTimeError& error);

// "zelvik: NAME: warning: WORDS" and a line end, written as the detail line
// is: what a complete run tells the sysop it did that he did not mean.
std::string warningLine(std::string_view name, std::string_view words);

// What every line of the run on standard error starts with.
inline constexpr std::string_view kProgramPrefix = "zelvik: ";

// The line of a run out of memory.
inline constexpr std::string_view kNoMemoryLeft = "zelvik: the system has no memory left for the run\n";
