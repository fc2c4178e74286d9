// What the POSIX host's sources share: errno in the words of the failure
// rules, the identity of a file; and what both programs do first and last:
// standard input, output and error made sure of, the signals they catch,
// and an end by one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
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

// The signals whose default action ends the process, the one list every
// handler of the programs and of the replacement takes them from; the
// real-time signals (SIGRTMIN to SIGRTMAX) come with them.  Not the
// program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS),
// which the sanitizers and a core dump want untouched.
inline constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
    SIGUSR2,   SIGVTALRM, SIGPROF, SIGIO,   SIGXCPU, SIGXFSZ, SIGABRT,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Takes over `signal` with `handler`, which runs with the `held` signals
// blocked, unless it was ignored at the start (nohup, a background job):
// then it stays ignored.  Without SA_RESTART, so that a call waiting when
// the signal comes returns.
inline void catchUnlessIgnored(int signal, void (*handler)(int), const sigset_t& held) {
  struct sigaction before {};
  if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held;
  ::sigaction(signal, &action, nullptr);
}

// Every signal that ends the process, caught with `handler` (one at a time:
// a second waits until the first has ended the run), but those ignored and,
// with `onlyDefault`, those another handler has taken already.
inline void catchEndingSignals(void (*handler)(int), bool onlyDefault) {
  const auto each = [](auto act) {
    for (const int signal : kEndingSignals) act(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) act(signal);
  };
  sigset_t ending;
  sigemptyset(&ending);
  each([&](int signal) { sigaddset(&ending, signal); });
  each([&](int signal) {
    struct sigaction before {};
    if (onlyDefault && (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL)) return;
    catchUnlessIgnored(signal, handler, ending);
  });
}

// The new file of a replacement under way (replacement_posix.cpp), which a
// signal that ends the process removes, as its exit does: its name, and
// whether it is set.  Written before the flag is set, read after.
// The name is one part, in the directory held open as pendingNewFileDirectory.
inline char pendingNewFile[PATH_MAX];
inline int pendingNewFileDirectory = AT_FDCWD;
inline volatile std::sig_atomic_t pendingNewFileSet = 0;

// Safe in a signal handler.
inline void removePendingNewFile() {
  if (pendingNewFileSet == 0) return;
  pendingNewFileSet = 0;
  ::unlinkat(pendingNewFileDirectory, pendingNewFile, 0);
}

// Ends the process as `signal` would have without the handler that caught
// it, so that a shell reports 128 plus its number: the default action, the
// signal unblocked, raised once more; a new file of a replacement under
// way removed first.  Safe in a signal handler.
[[noreturn]] inline void endBySameSignal(int signal) {
  removePendingNewFile();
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
