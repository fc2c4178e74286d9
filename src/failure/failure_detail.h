// The detail line of a failed run.
//
// The report on standard output keeps its bytes exactly; beside it, one line
// on standard error tells the sysop which file the run was at and why, the
// way every Unix tool does: "zelvik: data/USERS.DAT: Permission denied".  The
// steps note what they work on as they go, and why they are about to fail;
// the line is put together only once the run has ended.  Everything is held
// in memory of the failure layer's own, so a run out of memory can say so too.
#pragma once

#include <cstdint>
#include <string_view>

#include "failure/file_errors.h"
#include "failure/run_time_error.h"

// The name under which the run uses a file, as it uses it.
void noteFileName(FileRole role, std::string_view name);
// The user file's length in bytes, taken when it is opened.
void noteUserFileLength(std::uint64_t bytes);
// The line of ZELVIK.CFG about to be read, from 1.
void noteConfigLine(int line);
// Why the run is about to fail, in a sysop's words or the system's: the
// parts, joined.
void noteReason(std::string_view reason, std::string_view more = {}, std::string_view last = {});

// "zelvik: NAME: REASON" and a line end (LF), for the error that ended the run.
std::string_view failureDetail(const RunTimeError& error);
