// How a host file failure becomes a run-time error.
//
// The same host failure means different things for the three files: a missing
// configuration is "File not found", a missing user file or bulletin is simply
// created.  This table is written once for every platform.
#pragma once

#include <string>
#include <string_view>

#include "failure/run_time_error.h"
#include "host/host.h"

enum class FileRole { config, userFile, bulletin };
enum class FileStep { open, create, transfer };

ErrorNumber fileErrorNumber(FileRole role, FileStep step, host::FileError error, bool device = false);

[[noreturn]] void raiseFileError(FileRole role, FileStep step, host::FileError error, Location location,
                                 bool device = false);

// The name rules for the user file and the bulletin, checked before any file
// operation: no control byte, none of  " | + , ; < = > [ ] * ?, a colon only
// as the second byte after a letter, at most 129 bytes with the current
// directory filled in.  Raises "Bad file name" (or what the host says of a
// drive) at `location`; returns the name as the host takes it.
std::string checkedHostName(std::string_view name, FileRole role, Location location);
