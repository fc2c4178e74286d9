// The console and the process on a POSIX host.
//
// The console is a terminal: colours and clearing are ANSI sequences, sent
// only when standard output is one, so that a redirected run gets plain bytes.
// Ctrl-C and Ctrl-\ are ignored for the run, as the break setting is switched
// off; the key wait reads one raw key with the terminal's own settings put
// back exactly afterwards.  SIGPIPE and SIGXFSZ are ignored too: a standard
// output whose reader has gone then loses its bytes, as a console's lost
// bytes are lost, and a bulletin write past a file-size limit fails with
// EFBIG, a full disk like any other, instead of ending the run unreported.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <string>

#include "host/host.h"

namespace host {

namespace {

bool inputIsConsole = false;
bool outputIsConsole = false;
bool coloured = false;
// The signals ignored for the run, and what they were before it.
constexpr int kIgnored[] = {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ};
struct sigaction saved[std::size(kIgnored)]{};

// PC text colours 0 to 15 as ANSI foreground codes; backgrounds are 10 more.
constexpr int kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

void writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count <= 0) return;  // nothing is checked on the console: a lost byte is lost
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

bool keyFollowsWithin(int milliseconds) {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, milliseconds) > 0 && (input.revents & POLLIN) != 0;
}

}  // namespace

void startConsole() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < std::size(kIgnored); ++i) ::sigaction(kIgnored[i], &ignore, &saved[i]);
  inputIsConsole = ::isatty(STDIN_FILENO) == 1;
  outputIsConsole = ::isatty(STDOUT_FILENO) == 1;
}

bool standardInputIsConsole() { return inputIsConsole; }
bool standardOutputIsConsole() { return outputIsConsole; }

void clearScreen() {
  if (outputIsConsole) writeAll(STDOUT_FILENO, "\x1b[2J\x1b[H");
}

void writeColouredLine(std::string_view text, int foreground, int background) {
  std::string line;
  if (outputIsConsole) {
    line = "\x1b[" + std::to_string(kAnsiColour[foreground & 15]) + ";" +
           std::to_string(kAnsiColour[background & 15] + 10) + "m";
    coloured = true;
  }
  line += text;
  line += "\r\n";
  writeAll(STDOUT_FILENO, line);
}

void writeStandardOutput(std::string_view bytes) { writeAll(STDOUT_FILENO, bytes); }

bool standardErrorSharesTheConsole() {
  struct stat output {};
  struct stat error {};
  return outputIsConsole && ::isatty(STDERR_FILENO) == 1 && ::fstat(STDOUT_FILENO, &output) == 0 &&
         ::fstat(STDERR_FILENO, &error) == 0 && output.st_rdev == error.st_rdev;
}

void writeStandardError(std::string_view bytes) { writeAll(STDERR_FILENO, bytes); }

void waitForKey() {
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  // Keys typed before the prompt was seen do not answer it.
  const timespec pause{0, 500'000'000};
  ::nanosleep(&pause, nullptr);
  ::tcflush(STDIN_FILENO, TCIFLUSH);

  unsigned char key = 0;
  if (::read(STDIN_FILENO, &key, 1) == 1) {
    // The rest of a key that sends several bytes (an arrow's escape sequence)
    // belongs to the same press; leaving it would type it into the shell.
    while (keyFollowsWithin(50) && ::read(STDIN_FILENO, &key, 1) == 1) {
    }
  }
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void restoreConsole() {
  if (coloured) writeAll(STDOUT_FILENO, "\x1b[0m");
  for (std::size_t i = 0; i < std::size(kIgnored); ++i) ::sigaction(kIgnored[i], &saved[i], nullptr);
}

void exitProcess(int status) { std::_Exit(status); }

}  // namespace host
