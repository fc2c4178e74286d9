#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

}  // namespace

TerminalRun::TerminalRun(const std::filesystem::path& directory, const TerminalOptions& options) {
  termios settings{};
  cfmakeraw(&settings);
  // Line ends reach the screen as written; the rest as a terminal has it.
  settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  settings.c_iflag |= ICRNL | IXON;
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VSTOP] = 0x13;  // Ctrl-S holds the output, Ctrl-Q lets it go on
  settings.c_cc[VSTART] = 0x11;
  settings.c_cc[VMIN] = 1;
  if (options.outputStopsInBackground) settings.c_lflag |= TOSTOP;
  winsize window{options.rows, options.columns, 0, 0};
  if (::openpty(&master_, &slave_, nullptr, &settings, &window) != 0) throw std::runtime_error("openpty");
  ::tcgetattr(slave_, &before_);
  ChildOptions child;
  child.command = options.command;
  child.directory = directory;
  child.input = options.inputFromNull ? nullDevice() : given(slave_);
  child.output = given(slave_);
  child.errors = options.errorsTo.empty() ? given(slave_) : toFile(options.errorsTo);
  child.session = true;
  child.ignoreHangup = options.ignoreHangup;
  child.backgroundJob = options.background;
  child_ = ChildProcess(child);
}

TerminalRun::~TerminalRun() {
  child_ = ChildProcess();  // a run still going is killed
  ::close(master_);
  ::close(slave_);
}

void TerminalRun::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the terminal");
}

bool TerminalRun::waitForScreen(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (screen_.find(text) == std::string::npos && readScreenUntil(deadline)) {
  }
  return screen_.find(text) != std::string::npos;
}

bool TerminalRun::waitForKeyboard() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while ((settingsNow().c_lflag & ECHO) != 0 && running() && std::chrono::steady_clock::now() < deadline)
    readScreen(20);
  return (settingsNow().c_lflag & ECHO) == 0;
}

int TerminalRun::typeUntilAnswered(const std::string& keys) {
  // Not before the program has taken the keyboard (the echo off): until
  // then the terminal would echo the keys, which is no answer.
  waitForKeyboard();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    const std::size_t shown = screen_.size();
    type(keys);
    const auto answerBy = std::chrono::steady_clock::now() + 500ms;
    while (screen_.size() == shown && running() && std::chrono::steady_clock::now() < answerBy)
      readScreen(20);
    if (screen_.size() != shown) break;
  }
  return exitStatus();
}

bool TerminalRun::running() {
  if (!exited_ && !child_.running()) {
    const ChildEnd end = child_.finish();
    exited_ = true;
    status_ = end.status;
    signal_ = end.signal;
  }
  return !exited_;
}

bool TerminalRun::keepsRunningFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (running() && std::chrono::steady_clock::now() < until) readScreen(20);
  return running();
}

std::string TerminalRun::screenWithoutEcho(const std::string& typed) const {
  std::string shown = screen_;
  const auto echo = shown.find(typed);
  if (echo != std::string::npos) shown.erase(echo, typed.size());
  return shown;
}

int TerminalRun::exitStatus() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (running() && readScreenUntil(deadline)) {
  }
  if (running()) return -1;
  // What it wrote before it ended, to the last byte the terminal holds.
  while (readScreen(0)) {
  }
  return status_;
}

int TerminalRun::endSignal() {
  exitStatus();
  return signal_;
}

termios TerminalRun::settingsNow() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

std::string TerminalRun::inputLeft() {
  // Read without the line discipline and without waiting, so that the bytes
  // themselves are seen, whatever the terminal's mode.
  const termios now = settingsNow();
  termios raw = now;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char buffer[256];
  for (ssize_t count; (count = ::read(slave_, buffer, sizeof buffer)) > 0;)
    left.append(buffer, static_cast<std::size_t>(count));
  ::tcsetattr(slave_, TCSANOW, &now);
  return left;
}

bool TerminalRun::readScreenUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd waits[2] = {{master_, POLLIN, 0}, {static_cast<int>(child_.endEvent()), POLLIN, 0}};
  if (::poll(waits, 2, static_cast<int>(left.count())) <= 0) return false;
  if (waits[0].revents != 0) readScreen(0);
  return true;
}

bool TerminalRun::readScreen(int milliseconds) {
  pollfd output{master_, POLLIN, 0};
  if (::poll(&output, 1, milliseconds) <= 0) return false;
  char buffer[1024];
  const ssize_t count = ::read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  screen_.append(buffer, static_cast<std::size_t>(count));
  return true;
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}
