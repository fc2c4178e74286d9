// The platform under zelvik-view beyond its files: standard output, the
// requests to stop and the locale's character set.
//
// zelvik-view opens and reads the files it shows through the file host
// (host.h), as zelvik does, and sees the rest of the platform only through
// this header; each platform has its file (host_terminal_posix.cpp,
// host_terminal_win32.cpp), which CMake picks.  The functions are for a
// program that reads files as they come and writes one stream of bytes to
// standard output, and must never leave the terminal coloured.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::terminal {

// Makes standard output take the preview's bytes as they are: on Windows
// binary mode for standard output and error, so that LF stays LF, and a
// console that reads UTF-8 and acts on escape sequences (both put back at
// exit).  On POSIX a standard input, output or error that is closed gets the
// null device, so that no file the program opens takes its number.  The
// first call of the program.
void prepareOutput();

// Whether standard output is a terminal.  On Windows that is the console,
// by the same rule the console host uses; the null device is not one.
bool outputIsTerminal();

// UTF-8, or ASCII stand-ins for the characters a terminal in any other
// character set could not show.
enum class Charset { utf8, ascii };

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), which
// this function makes the program's locale.  Windows: UTF-8, which
// prepareOutput gives the console.
Charset localeCharset();

// From here on a request to stop (SIGINT, SIGTERM or SIGHUP; on Windows
// Ctrl-C and Ctrl-Break) only sets a flag, and interrupts a write that is
// waiting, and on POSIX an open or a read of the file host that waits, which
// gives up when stopRequested (its StopsWaiting) says so; the program ends
// itself with endAsStopped.  A stop signal that was ignored when the program
// started (nohup, a background job) stays ignored.
// A write to a closed pipe fails with WriteStatus::closed instead of
// killing the program.
void catchStops();
bool stopRequested();

// Ends the program as the stop request would have ended it without
// catchStops: killed by the same signal (a shell reports 128 plus its
// number); on Windows the exit status of an interrupted console program.
[[noreturn]] void endAsStopped();

enum class WriteStatus {
  done,         // every byte written
  interrupted,  // a stop was requested: `written` bytes went out
  closed,       // the reader has gone: a closed pipe
  failed,       // any other error; `reason` says which
};

struct WriteResult {
  std::size_t written = 0;
  WriteStatus status = WriteStatus::done;
  std::string reason;
};

enum class OnStop { interrupt, carryOn };

// Writes the bytes to standard output, continuing after a partial write.
// With OnStop::interrupt it stops early once a stop is requested; with
// OnStop::carryOn (for the last bytes after a stop) it does not.
WriteResult writeOutput(std::string_view bytes, OnStop onStop = OnStop::interrupt);

}  // namespace host::terminal
