// The platform's console (zelvik's), terminal (zelvik-view's) and process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host_files.h"

namespace host {

// A closed standard stream given the null device, so that no file of the
// run takes its place; break keys, SIGPIPE and SIGXFSZ ignored (failed writes
// instead); never stopped by a terminal it is in the background of; an ending
// signal gives the console back first.  A console in the background is
// written to as any file is.
void startConsole();
bool standardInputIsConsole();
bool standardOutputIsConsole();

// Not on the console: only the bytes (CR LF after a line), unbuffered.
void clearScreen();
// PC text colours (0 to 15).
void writeColouredLine(std::string_view text, int foreground, int background);
void writeStandardOutput(std::string_view bytes);
// Empty when every byte was written, else why not, in the system's words.
std::string writeStandardOutputChecked(std::string_view bytes);

// A line there would stand on the sysop's screen beside the report.
bool standardErrorSharesTheConsole();

void writeStandardError(std::string_view bytes);

// Keys typed before the prompt do not answer it.  Returns when the console
// goes away, at once in the background, and soon however many keys come.
void waitForKey();

// The colours as they were; the signals stay as set, so that the last words
// are written whole.
void restoreConsole();

[[noreturn]] void exitProcess(int status);

}  // namespace host

namespace host::terminal {

// zelvik-view's first call: on Windows binary mode (LF stays LF) and a UTF-8
// console that acts on escape sequences; on POSIX a closed standard stream
// gets the null device, so that no file the program opens takes its number.
void prepareOutput();

// The null device is not one.
bool outputIsTerminal();

// ASCII stand-ins for what a terminal in any other character set cannot show.
enum class Charset { utf8, ascii };

// Of the user's locale, which this makes the program's (Windows: UTF-8).
Charset localeCharset();

// A stop (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break) only sets a flag and
// interrupts a call that waits; the program ends itself with endAsStopped.
// A stop ignored at the start (nohup) stays ignored; any other ending signal
// ends at once, a replacement's new file removed first.  A closed pipe is
// FileError::readerGone.
void catchStops();
bool stopRequested();

// Killed by the same signal (Windows: an interrupted console program's status).
[[noreturn]] void endAsStopped();

enum class OnStop { interrupt, carryOn };

// carryOn, for the last bytes after a stop: only at a further stop (on
// Windows never).
StopsWaiting stopsWaiting(OnStop onStop);

}  // namespace host::terminal
