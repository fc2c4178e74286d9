// What the POSIX host's files and its replacement share: errno in the words
// of the failure rules, and the identity of a file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host/host_native.h"

namespace host::posix {

// errno in the words of the failure rules, kept for the sysop's detail line.
// `path` is the name the call was given, for telling a missing file from a
// missing directory.
FileError fromErrno(int error, const std::string& path = {});

// The failure an errno stands for, with the system's code for its words.
Failure failure(int error, const std::string& path = {});

// The result of a call that returns 0 or -1.
Done done(int result, const std::string& path = {});

// The result of an open: the descriptor, or why there is none.
Expected<native::Opened> opened(int descriptor, const std::string& path, bool created);

// The identity of the file of which `info` is the status, open as
// `descriptor` (-1: looked at by name).
FileId idOf(int descriptor, const struct stat& info);

}  // namespace host::posix
