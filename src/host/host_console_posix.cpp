// The console and the process on a POSIX host.
//
// The console is a terminal: colours and clearing are ANSI sequences, sent
// only when standard output is one the run has in its foreground, so that a
// redirected run, or one started in the background (`zelvik &`), writes plain
// bytes and leaves the screen and the terminal's settings alone.  Ctrl-C and
// Ctrl-\ are ignored for the run, as the break setting is switched off; the
// key wait reads one raw key with the terminal's own settings put back
// exactly afterwards.  SIGPIPE and SIGXFSZ are ignored too: a standard
// output whose reader has gone then loses its bytes, as a console's lost
// bytes are lost, and a bulletin write past a file-size limit fails with
// EFBIG, a full disk like any other, instead of ending the run unreported.
// SIGTTOU and SIGTTIN are ignored so that a run in the background, or put
// there later (Ctrl-Z, then `bg`), is never stopped for writing to its
// terminal, `stty tostop` or not: a stopped job waits for a sysop who may
// have gone.
//
// Every other signal that ends a process ends the run as before, but a
// handler gives the terminal back first: its settings, when the key wait
// has changed them, and its colours.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "host/ansi_colour.h"
#include "host/host_console.h"
#include "host/host_files.h"
#include "host/host_native.h"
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

bool isTerminalOwned(int descriptor) {
  // Not the terminal's foreground process group (a background job, a
  // process without this controlling terminal): the terminal is the
  // sysop's shell's, not the run's.
  return ::isatty(descriptor) == 1 && ::tcgetpgrp(descriptor) == ::getpgrp();
}

// Through the file host's one write loop; what it says of a failure is the
// caller's to take or leave.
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

void sleepFor(timespec length) {
  // The time left is written back, so the sleep made again is the rest.
  static_cast<void>(native::uninterrupted([&] { return ::nanosleep(&length, &length); }));
}

// The most bytes taken as the rest of the key, each within 50 ms of the one
// before: room for the longest escape sequence a key sends, and an end
// within two seconds whatever keeps coming.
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

// Nothing is checked on the console: a lost byte is lost.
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

  // Keys typed before the prompt was seen do not answer it.
  sleepFor({0, 500'000'000});
  ::tcflush(STDIN_FILENO, TCIFLUSH);

  unsigned char key = 0;
  if (readKey(key)) {
    // The rest of a key that sends several bytes (an arrow's escape sequence)
    // belongs to the same press; leaving it would type it into the shell.
    // Keys that keep coming (auto-repeat, a noisy line) are not waited out.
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
