// What the POSIX host's files and its replacement share: errno in the words
// of the failure rules, and the few helpers every primitive uses.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "host/host_native.h"

namespace host::posix {

// A query a primitive makes on the side (is that a directory, what mode is
// this), asked again when a signal comes first.  The primitive's own call
// reports an interruption to the shared rules instead, which make it again.
template <typename Call>
int again(Call call) {
  for (;;) {
    const int result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// errno in the words of the failure rules, kept for the sysop's detail line.
// `path` is the name the call was given, for telling a missing file from a
// missing directory.
FileError fromErrno(int error, const std::string& path = {});

// The failure an errno stands for, with the system's code for its words.
Outcome failure(int error, const std::string& path = {});

// The result of a call that returns 0 or -1.
Outcome done(int result, const std::string& path = {});

// The result of an open: the descriptor, or why there is none.
native::Opened opened(int descriptor, const std::string& path, bool created);

// The identity of the file open as `descriptor`, of which `info` is the status.
FileId idOf(int descriptor, const struct stat& info);

}  // namespace host::posix
