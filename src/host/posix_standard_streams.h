// What both programs do first on a POSIX host: standard input, output and
// error made sure of.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

// A program started with descriptor 0, 1 or 2 closed would hand that number
// to the next file it opens, and its messages would then be written into
// that file.  The null device takes each closed one first, as careful
// daemons do, so that the files of the run are never standard streams.
inline void openClosedStandardStreams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open.
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != stream) ::close(null);
  }
}

}  // namespace host
