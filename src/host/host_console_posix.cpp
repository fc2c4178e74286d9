// The console and the process on a POSIX host.  ANSI sequences go only to a
// terminal the run has in its foreground.  SIGXFSZ is ignored, so that a
// write past a size limit fails as a full disk instead of ending the run
// unreported; SIGTTOU and SIGTTIN, as a stopped job waits for a sysop who
// may have gone.
#include <poll.h>
#include <termios.h>

#include <atomic>
#include <ctime>

#include "host/ansi_colour.h"
#include "host/host_console.h"
#include "host/posix.h"

namespace host {

namespace {

bool inputIsConsole = false;
bool outputIsConsole = false;

// What a signal that ends the run has to put back: each is set before the
// terminal is changed and cleared once it is as it was.
volatile std::sig_atomic_t coloured = 0;
volatile std::sig_atomic_t keyboardRaw = 0;
termios keyboardBefore{};

constexpr char kResetColours[] = "\x1b[0m";

constexpr int kIgnored[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN};

// Outside the foreground process group the terminal is the sysop's shell's.
bool isTerminalOwned(int descriptor) {
  return ::isatty(descriptor) == 1 && ::tcgetpgrp(descriptor) == ::getpgrp();
}

host::Done writeAll(int stream, std::string_view bytes) {
  std::size_t written = 0;
  return writeStandardStream(stream, bytes, written);
}

void setKeyboard(const termios& settings) {
  static_cast<void>(native::uninterrupted([&] { return ::tcsetattr(STDIN_FILENO, TCSANOW, &settings); }));
}

// Called from the signal handler, so only calls that are safe there.
void giveTerminalBack() {
  if (keyboardRaw != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &keyboardBefore);
  // Output held by Ctrl-S would hold the reset too, and the end with it.
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  if (coloured != 0 && ::poll(&output, 1, 0) == 1 && (output.revents & POLLOUT) != 0) {
    // The run is ending by the signal: a reset that does not go out is lost.
    if (::write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1) < 0) return;
  }
}

void endBySignal(int signal) {
  giveTerminalBack();
  endBySameSignal(signal);
}

bool keyFollowsWithin(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const int ready = native::uninterrupted([&] { return ::poll(&input, 1, milliseconds); });
  return ready > 0 && (input.revents & POLLIN) != 0;
}

bool readKey(unsigned char& key) {
  return native::uninterrupted([&] { return ::read(STDIN_FILENO, &key, 1); }) == 1;
}

// Room for the longest escape sequence a key sends, and an end within two
// seconds whatever keeps coming.
constexpr int kMostFollowingBytes = 32;
constexpr int kFollowingWithinMilliseconds = 50;

}  // namespace

void startConsole() {
  openClosedStandardStreams();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : kIgnored) ::sigaction(signal, &ignore, nullptr);
  // The signals ignored above stay ignored.
  catchEndingSignals(endBySignal, false);
  inputIsConsole = isTerminalOwned(STDIN_FILENO);
  outputIsConsole = isTerminalOwned(STDOUT_FILENO);
}

bool standardInputIsConsole() { return inputIsConsole; }
bool standardOutputIsConsole() { return outputIsConsole; }

void clearScreen() {
  if (outputIsConsole) static_cast<void>(writeAll(STDOUT_FILENO, "\x1b[2J\x1b[H"));
}

void writeColouredLine(std::string_view text, int foreground, int background) {
  std::string line;
  if (outputIsConsole) {
    line = "\x1b[" + std::to_string(kAnsiColour[foreground & 15]) + ";" +
           std::to_string(kAnsiColour[background & 15] + 10) + "m";
    coloured = 1;
  }
  line += text;
  line += "\r\n";
  static_cast<void>(writeAll(STDOUT_FILENO, line));
}

void writeStandardOutput(std::string_view bytes) { static_cast<void>(writeAll(STDOUT_FILENO, bytes)); }

std::string writeStandardOutputChecked(std::string_view bytes) {
  const host::Done wrote = writeAll(STDOUT_FILENO, bytes);
  return wrote ? std::string() : std::string(reasonText(wrote.failure().reason));
}

bool standardErrorSharesTheConsole() {
  struct stat output {};
  struct stat error {};
  return outputIsConsole && ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         ::fstat(STDERR_FILENO, &error) == 0 && output.st_rdev == error.st_rdev;
}

void writeStandardError(std::string_view bytes) { static_cast<void>(writeAll(STDERR_FILENO, bytes)); }

void waitForKey() {
  // Moved to the background since the start: the keyboard is the shell's.
  if (!isTerminalOwned(STDIN_FILENO)) return;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  keyboardBefore = saved;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the settings are in place before the flag
  keyboardRaw = 1;
  setKeyboard(raw);

  // The time left is written back, so a sleep made again is the rest.
  timespec pause{0, 500'000'000};
  static_cast<void>(native::uninterrupted([&] { return ::nanosleep(&pause, &pause); }));
  ::tcflush(STDIN_FILENO, TCIFLUSH);

  unsigned char key = 0;
  if (readKey(key)) {
    // The rest of an arrow's escape sequence would be typed into the shell.
    for (int taken = 0;
         taken < kMostFollowingBytes && keyFollowsWithin(kFollowingWithinMilliseconds) && readKey(key);
         ++taken) {
    }
  }
  setKeyboard(saved);
  keyboardRaw = 0;
}

void restoreConsole() {
  if (coloured != 0) static_cast<void>(writeAll(STDOUT_FILENO, kResetColours));
  coloured = 0;
}

void exitProcess(int status) { std::_Exit(status); }

}  // namespace host
