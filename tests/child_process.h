// The one way a test runs a program: zelvik, zelvik-view, or a program put in
// front of them (strace, a shell).  Modelled on ninja's subprocess: one place
// starts the child with its command, environment, directory, standard streams
// and the descriptors it is handed; the caller then finishes it, which reads
// what it wrote to the caught streams to their ends and waits for its end.
// A deadline bounds only a hang: a child still running then is killed, with
// its process group, and the end says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A descriptor (POSIX) or a handle (Windows) of the test program's.
using NativeHandle = std::intptr_t;

// Where one of the child's standard streams goes.
struct Stream {
  enum class Kind { nullDevice, caught, file, appended, given, closed, likeOutput };
  Kind kind = Kind::nullDevice;
  fs::path path;            // file, appended: created if missing
  NativeHandle given = -1;  // given: the test's own, which it keeps and closes
};
inline Stream nullDevice() { return {}; }
// Into a pipe the helper reads to its end: ChildEnd::output or ::errors.
inline Stream caught() { return {Stream::Kind::caught, {}, -1}; }
inline Stream toFile(const fs::path& path) { return {Stream::Kind::file, path, -1}; }
inline Stream appendedTo(const fs::path& path) { return {Stream::Kind::appended, path, -1}; }
// A descriptor or handle of the test's, such as a terminal or a pipe.
inline Stream given(NativeHandle handle) { return {Stream::Kind::given, {}, handle}; }
// No stream at all: the descriptor closed (POSIX), an invalid handle (Windows).
inline Stream closed() { return {Stream::Kind::closed, {}, -1}; }
// Standard error only: where standard output goes.
inline Stream likeOutput() { return {Stream::Kind::likeOutput, {}, -1}; }

// Long enough for any run of the tests on a loaded machine of two cores; a
// run that outlives it hangs.
constexpr std::chrono::seconds kHangBound{300};

struct ChildOptions {
  std::vector<std::string> command;  // the program (found in PATH if it has no directory), then its arguments
  fs::path directory;                // where it starts, entered as named; empty: where the test runs
  // The test program's environment less `unset` (a name ending in '*' unsets
  // every name it begins), with `environment` (NAME=VALUE each) on top.
  std::vector<std::string> unset;
  std::vector<std::string> environment;
  Stream input = nullDevice();
  Stream output = caught();
  Stream errors = caught();
  // Descriptors of the test's that the child gets as 3, 4, ...; every other
  // descriptor beyond the standard ones is closed in the child.  POSIX.
  std::vector<NativeHandle> handedOver;

  // The child starts in a process group of its own, with every signal at its
  // default action and none blocked, as a sysop's shell starts a command;
  // on POSIX these change that.
  bool session = false;       // a session of its own, its standard stream on a terminal the controlling one
  bool ignoreHangup = false;  // SIGHUP ignored, as nohup starts it
  // Started as a shell with job control starts `command &`: a process of the
  // helper's stands in for the shell, in the foreground of the session, and
  // ends as the job ends.  With `session`.
  bool backgroundJob = false;
  bool traced = false;             // stops at its exec for a tracer (PTRACE_TRACEME)
  void (*beforeExec)() = nullptr;  // the sysop's own setup (a umask, a limit, another user)

  bool detached = false;  // Windows: no console at all (DETACHED_PROCESS)
};

struct ChildEnd {
  bool ended = false;  // by itself, before the hang bound
  int status = -1;     // the exit status, or -1 when it did not exit
  int signal = 0;      // POSIX: the signal that ended it, or 0
  long peakKiB = 0;    // POSIX: the most memory it held at once
  std::string output;  // what it wrote to a caught standard output
  std::string errors;  // and to a caught standard error
};

class ChildProcess {
 public:
  ChildProcess();  // none
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();  // a child still running is killed, with its group
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;

  // Whether the program was started: once it is, its exec has happened.
  bool started() const;
  // Whether it is still running, without waiting.
  bool running();
  // The process's number (POSIX) or handle (Windows).
  NativeHandle id() const;
  // Becomes readable (POSIX) or signalled (Windows) once the child has
  // ended: a test waits on it with whatever else it waits for.
  NativeHandle endEvent() const;
  // The read end of a caught standard output, for a test that reads as it
  // goes; what it reads there is not in ChildEnd::output.
  NativeHandle outputPipe() const;

  // Reads the caught streams to their ends and waits for the end, both at
  // most until `bound` from now.  Once only.
  ChildEnd finish(std::chrono::seconds bound = kHangBound);
  // POSIX: a tracer that has waited for the end itself hands over the wait
  // status and the peak memory, before finish.
  void endedAs(int waitStatus, long peakKiB);
  // Lets go of the child without waiting for it or killing it: for a caller
  // that waits for several at once itself.  The process's number or handle.
  NativeHandle release();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// POSIX: the full name of a program found in PATH, or "" where it is not there.
std::string programInPath(const std::string& name);

inline ChildEnd runChild(const ChildOptions& options, std::chrono::seconds bound = kHangBound) {
  return ChildProcess(options).finish(bound);
}

// POSIX: every child, `atOnce` of them running at a time, the next started
// as soon as one ends, as ninja's SubprocessSet runs its commands; their
// ends, in the order of `children`.  For children whose streams are not
// caught (files, the null device).
std::vector<ChildEnd> runAll(const std::vector<ChildOptions>& children, std::size_t atOnce);
