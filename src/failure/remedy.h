// What the sysop is to do about a failed run: one short line for each error
// by the file it was at.  The words are those of the "What to do" column of
// the status table in the sysop's guide (docs/sysop-guide.md, "When a night
// fails"), which a test holds equal to this table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "failure/run_time_error.h"

struct Remedy {
  ErrorNumber errorNumber;
  FileRole role;  // none: whatever the file
  std::string_view words;
};

// Every remedy, in the order of the guide's table.
std::span<const Remedy> remedies();

// "zelvik: what to do: WORDS" and LF: the words for the error's own file,
// else those for every file, else where in the guide the error is told of.
std::string remedyLine(ErrorNumber errorNumber, FileRole role);

// What the remedy line starts with.
inline constexpr std::string_view kRemedyPrefix = "zelvik: what to do: ";

// The detail line of a run out of memory and its remedy, held whole: writing
// them needs no memory that may be gone.
inline constexpr std::string_view kNoMemoryLines =
    "zelvik: the system has no memory left for the run\n"
    "zelvik: what to do: run it again when the machine has memory to spare\n";
