// What the POSIX host's sources share.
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
#include <string_view>

#include "host/host_native.h"

namespace host::posix {

// `path` (the name the call was given) tells a missing file from a missing directory.
FileError fromErrno(int error, const std::string& path = {});
Failure failure(int error, const std::string& path = {});
Done done(int result, const std::string& path = {});  // of a call that returns 0 or -1
Expected<native::Opened> opened(int descriptor, const std::string& path, bool created);
// `descriptor` -1: looked at by name.
FileId idOf(int descriptor, const struct stat& info);

inline Failure refused(std::string_view words) { return {FileError::accessDenied, {0, words}}; }

inline bool sameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace host::posix

namespace host {

// A program started with descriptor 0, 1 or 2 closed would hand that number
// to the next file it opens, and write its messages into that file.
inline void openClosedStandardStreams() {
  for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is this one, as those below it are open.
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != stream) ::close(null);
  }
}

// The signals whose default action ends the process, with the real-time
// ones.  Not the program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGTRAP, SIGSYS), which the sanitizers and a core dump want untouched.
inline constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,  SIGPIPE, SIGALRM,
                                         SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,  SIGIO,   SIGXCPU,
                                         SIGXFSZ, SIGABRT, SIGPWR,    SIGSTKFLT};

// A signal ignored at the start (nohup, a background job) stays ignored.
// Without SA_RESTART, so that a call waiting when the signal comes returns.
inline void catchUnlessIgnored(int signal, void (*handler)(int), const sigset_t& held) {
  struct sigaction before {};
  if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = held;
  ::sigaction(signal, &action, nullptr);
}

// One at a time: a second waits until the first has ended the run.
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

// A replacement's new file, which an ending signal or the exit removes; set last.
inline char pendingNewFile[PATH_MAX];
inline int pendingNewFileDirectory = AT_FDCWD;
inline volatile std::sig_atomic_t pendingNewFileSet = 0;

inline void removePendingNewFile() {
  if (pendingNewFileSet == 0) return;
  pendingNewFileSet = 0;
  ::unlinkat(pendingNewFileDirectory, pendingNewFile, 0);
}

// As `signal` would have without the handler, so that a shell reports 128
// plus its number.  Safe in a signal handler, as is removePendingNewFile.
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
