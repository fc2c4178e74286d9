// How a host file failure becomes a run-time error.
//
// The same host failure means different things for the three files: a missing
// configuration is "File not found", a missing user file or bulletin is simply
// created.  This table is written once for every platform.
#pragma once

#include "failure/run_time_error.h"
#include "host/host.h"

enum class FileStep { open, create, transfer };

ErrorNumber fileErrorNumber(FileRole role, FileStep step, host::FileError error, bool device = false);

// Raises the run-time error of a host failure of `file`, with its reason
// (the system's, or a rule's) for the detail line.
[[noreturn]] void raiseFileError(NamedFile file, FileStep step, host::FileError error,
                                 const host::Reason& reason, Location location, bool device = false);
