// The console and the process on Windows.  A console on a window station
// that no one sees is no keyboard: a task run whether its account is logged
// on or not gets one, hidden, where nobody can answer the prompt.  Console
// attributes are the PC text colours as they stand.
#include <windows.h>

#include <atomic>
#include <string>

#include "host/host_console.h"
#include "host/host_files.h"
#include "host/win32.h"

namespace host {

namespace {

bool inputIsConsole = false;
bool outputIsConsole = false;
WORD startAttributes = 0;

HANDLE standardInput() { return ::GetStdHandle(STD_INPUT_HANDLE); }
HANDLE standardOutput() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// What the handler gives back when the console is closed under the run.
std::atomic<bool> coloured{false};
std::atomic<bool> keyboardRaw{false};
DWORD keyboardBefore = 0;

HANDLE breakPressed = nullptr;
std::atomic<bool> waitingForKey{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    // A console that turns Ctrl-C into a break event even without processed
    // input (Wine's on a terminal does) still answers the key wait with it.
    if (waitingForKey && breakPressed != nullptr) ::SetEvent(breakPressed);
    return TRUE;
  }
  // Closing the window still ends the program; the shared console is given
  // back first.
  if (keyboardRaw) ::SetConsoleMode(standardInput(), keyboardBefore);
  if (coloured) ::SetConsoleTextAttribute(standardOutput(), startAttributes);
  return FALSE;
}

Done writeAll(int stream, std::string_view bytes) {
  std::size_t written = 0;
  return writeStandardStream(stream, bytes, written);
}

// A key a DOS program would have read: not Shift, Ctrl, Alt or a lock key
// held down on its own.
bool isKeyPress(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return false;
    default: return true;
  }
}

// Flags that cannot be read count as seen.
bool seenByAnyone() {
  USEROBJECTFLAGS flags{};
  const HWINSTA station = ::GetProcessWindowStation();
  return station == nullptr ||
         !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) ||
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

void startConsole() {
  breakPressed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  inputIsConsole = isConsole(standardInput()) && seenByAnyone();
  outputIsConsole = isConsole(standardOutput());
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (outputIsConsole && ::GetConsoleScreenBufferInfo(standardOutput(), &screen)) {
    startAttributes = screen.wAttributes;
  }
}

bool standardInputIsConsole() { return inputIsConsole; }
bool standardOutputIsConsole() { return outputIsConsole; }

void clearScreen() {
  if (!outputIsConsole) return;
  const HANDLE output = standardOutput();
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(output, &screen)) return;
  const auto cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
  const COORD home{0, 0};
  DWORD done = 0;
  ::FillConsoleOutputCharacterA(output, ' ', cells, home, &done);
  ::FillConsoleOutputAttribute(output, screen.wAttributes, cells, home, &done);
  ::SetConsoleCursorPosition(output, home);
}

void writeColouredLine(std::string_view text, int foreground, int background) {
  if (outputIsConsole) {
    ::SetConsoleTextAttribute(standardOutput(),
                              static_cast<WORD>((foreground & 15) | ((background & 15) << 4)));
    coloured = true;
  }
  std::string line(text);
  line += "\r\n";
  static_cast<void>(writeAll(1, line));
}

void writeStandardOutput(std::string_view bytes) { static_cast<void>(writeAll(1, bytes)); }

std::string writeStandardOutputChecked(std::string_view bytes) {
  const Done wrote = writeAll(1, bytes);
  return wrote ? std::string() : std::string(reasonText(wrote.failure().reason));
}

bool standardErrorSharesTheConsole() {
  return outputIsConsole && isConsole(::GetStdHandle(STD_ERROR_HANDLE));
}

void writeStandardError(std::string_view bytes) { static_cast<void>(writeAll(2, bytes)); }

void waitForKey() {
  const HANDLE input = standardInput();
  DWORD saved = 0;
  if (!::GetConsoleMode(input, &saved)) return;
  // Without processed input Ctrl-C arrives as a key like any other.
  const DWORD raw =
      saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  keyboardBefore = saved;
  keyboardRaw = true;
  ::SetConsoleMode(input, raw);

  // A console that takes keys only once asked for input (Wine's) is asked
  // before the pause, so that they have arrived when it is emptied.
  INPUT_RECORD early{};
  DWORD peeked = 0;
  ::PeekConsoleInputW(input, &early, 1, &peeked);
  ::Sleep(500);
  ::FlushConsoleInputBuffer(input);
  if (breakPressed != nullptr) ::ResetEvent(breakPressed);
  waitingForKey = true;

  const HANDLE either[2] = {input, breakPressed};
  const DWORD handles = breakPressed != nullptr ? 2 : 1;
  for (;;) {
    if (::WaitForMultipleObjects(handles, either, FALSE, INFINITE) != WAIT_OBJECT_0) break;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &count) || count != 1 || isKeyPress(record)) break;
  }
  waitingForKey = false;
  ::SetConsoleMode(input, saved);
  keyboardRaw = false;
}

void restoreConsole() {
  if (coloured) ::SetConsoleTextAttribute(standardOutput(), startAttributes);
  coloured = false;
}

void exitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace host
