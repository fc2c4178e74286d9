// What both programs do on a POSIX host first and last: standard input,
// output and error made sure of, and an end by a signal they caught.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

// Ends the process as `signal` would have without the handler that caught
// it, so that a shell reports 128 plus its number: the default action, the
// signal unblocked, raised once more.  Safe in a signal handler.
[[noreturn]] inline void endBySameSignal(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);  // not reached: the signal's default action ends the process
}

}  // namespace host
