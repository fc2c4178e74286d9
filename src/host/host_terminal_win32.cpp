// The terminal under zelvik-view on a Windows host.
//
// The console is asked to read UTF-8 and to act on escape sequences for the
// run, and is put back as it was at exit.  Ctrl-C and Ctrl-Break only set the
// stop flag; the program finishes the character it was writing, resets the
// colours and ends with the status Windows gives a program that Ctrl-C ended.
// Closing the console window still ends the program at once: there is no
// terminal left to colour.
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
#include "host/win32_console.h"

namespace host::terminal {

namespace {

std::atomic<bool> stop{false};

struct SavedConsole {
  bool saved = false;
  UINT codePage = 0;
  DWORD mode = 0;
} savedConsole;

HANDLE standardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

void restoreConsole() {
  if (!savedConsole.saved) return;
  ::SetConsoleMode(standardOutput(), savedConsole.mode);
  ::SetConsoleOutputCP(savedConsole.codePage);
}

BOOL WINAPI onControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  stop = true;
  return TRUE;
}

std::string reasonOf(DWORD error) {
  char text[512] = {};
  const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        error, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

}  // namespace

void prepareOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  const HANDLE output = standardOutput();
  DWORD mode = 0;
  if (!isConsole(output) || !::GetConsoleMode(output, &mode)) return;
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
  restoreConsole();
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

WriteResult writeOutput(std::string_view bytes, OnStop onStop) {
  const HANDLE output = standardOutput();
  WriteResult result;
  while (result.written < bytes.size()) {
    if (onStop == OnStop::interrupt && stop) {
      result.status = WriteStatus::interrupted;
      return result;
    }
    DWORD count = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - result.written, 1u << 20));
    if (::WriteFile(output, bytes.data() + result.written, wanted, &count, nullptr) && count > 0) {
      result.written += count;
      continue;
    }
    const DWORD error = ::GetLastError();
    result.status =
        error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? WriteStatus::closed : WriteStatus::failed;
    result.reason = reasonOf(error);
    return result;
  }
  return result;
}

}  // namespace host::terminal
