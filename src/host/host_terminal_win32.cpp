// zelvik-view's terminal on Windows.  Closing the console window still ends
// the program at once: there is no terminal left to colour.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_console.h"
#include "host/win32.h"

namespace host::terminal {

namespace {

// Set by onControl, which Windows runs on a thread of its own, and read by stopRequested, hence
// atomic; once true it stays so.
std::atomic<bool> stop{false};

struct SavedConsole {
  bool saved = false;
  UINT codePage = 0;
  DWORD mode = 0;
} savedConsole;

HANDLE standardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// Does nothing unless prepareOutput saved a console, so redirected output is left alone.
void restoreConsole() {
  if (!savedConsole.saved) return;
  ::SetConsoleMode(standardOutput(), savedConsole.mode);
  ::SetConsoleOutputCP(savedConsole.codePage);
}

BOOL WINAPI onControl(DWORD event) {
  // FALSE passes closing, logoff and shutdown to the next handler, by default the one that ends
  // the process.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  stop = true;
  return TRUE;
}

}  // namespace

void prepareOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE output = standardOutput();
  DWORD mode = 0;
  if (!isConsole(output) || !::GetConsoleMode(output, &mode)) return;
  // Saved before the changes below, which belong to the console and would outlast the program.
  savedConsole = {true, ::GetConsoleOutputCP(), mode};
  std::atexit(restoreConsole);
  ::SetConsoleOutputCP(CP_UTF8);
  ::SetConsoleMode(output, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool outputIsTerminal() { return isConsole(standardOutput()); }

Charset localeCharset() { return Charset::utf8; }

void catchStops() { ::SetConsoleCtrlHandler(onControl, TRUE); }

bool stopRequested() { return stop; }

void endAsStopped() {
  // Called directly, as ExitProcess does not run what std::atexit registered.
  restoreConsole();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Only OnStop::interrupt gets a predicate; otherwise there is none to ask, and a further Ctrl+C
// changes nothing.
StopsWaiting stopsWaiting(OnStop onStop) { return onStop == OnStop::interrupt ? stopRequested : nullptr; }

}  // namespace host::terminal
