// The platform's console (zelvik's: host_console_*.cpp), terminal
// (zelvik-view's, which must never leave it coloured: host_terminal_*.cpp)
// and process.  Both programs reach their files through host_files.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host_files.h"

namespace host {

// The start of a run: a standard input, output or error that is closed
// given the null device, so that no file of the run takes its place; break
// keys ignored, and the signals a closed output pipe or a file-size limit
// would send too, so that those become failed writes; a run never stopped
// for using a terminal it was started (or put) in the background of; a
// signal that ends the run made to give the console back first; whether
// standard input and output are the console found out once.  A console in
// the background is not the run's: it is written to as any file is.
void startConsole();
bool standardInputIsConsole();
bool standardOutputIsConsole();

// Each of these does nothing to a standard output that is not the console
// but write the bytes (CR LF after a line), unbuffered.
void clearScreen();
// In a PC text colour (0 to 15).
void writeColouredLine(std::string_view text, int foreground, int background);
void writeStandardOutput(std::string_view bytes);
// Checked: nothing when every byte was written, else why not, in the
// system's words (a full device, a pipe whose reader has gone).
std::string writeStandardOutputChecked(std::string_view bytes);

// Whether standard error shows on the same console as standard output, so
// that a line there would stand on the sysop's screen beside the report.
bool standardErrorSharesTheConsole();

void writeStandardError(std::string_view bytes);

// Pauses briefly, discards the keys typed so far and waits for one key press,
// which is not shown.  Returns when the console goes away too, at once when
// the run is no longer in the console's foreground, and soon after the key
// however many more keys keep coming.
void waitForKey();

// Puts back the console colours as they were at the start.  The break keys
// and the signals stay as the run set them until the process ends, so that
// its last words are written whole.
void restoreConsole();

[[noreturn]] void exitProcess(int status);

}  // namespace host

// --- zelvik-view's terminal ------------------------------------------------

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
// started (nohup, a background job) stays ignored.  Any other signal that
// ends a process ends it at once, a replacement's new file removed first.
// A write to a closed pipe fails with FileError::readerGone instead of
// killing the program.
void catchStops();
bool stopRequested();

// Ends the program as the stop request would have ended it without
// catchStops: killed by the same signal (a shell reports 128 plus its
// number); on Windows the exit status of an interrupted console program.
[[noreturn]] void endAsStopped();

enum class OnStop { interrupt, carryOn };

// When a write to standard output (host::writeStandardStream) stops
// waiting.  With OnStop::interrupt, once a stop is requested; with
// OnStop::carryOn, for the last bytes after a stop, only when another stop
// is requested than those before this call (on Windows never).
StopsWaiting stopsWaiting(OnStop onStop);

}  // namespace host::terminal
