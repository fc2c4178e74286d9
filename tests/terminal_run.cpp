#include "terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;

// Runs the program as a job in the background and ends as it ends, standing
// in for the shell, whose process group keeps the terminal.  A job that stops
// is waited for still, as a shell would leave it stopped.
[[noreturn]] void runInBackground(std::vector<char*>& argv) {
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(job, job);
  int status = 0;
  while (::waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) ::_exit(127);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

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
  std::vector<char*> argv;
  for (const std::string& word : options.command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  child_ = ::fork();
  if (child_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    if (options.inputFromNull) ::dup2(::open("/dev/null", O_RDONLY), 0);
    if (!options.errorsTo.empty())
      ::dup2(::open(options.errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    ::close(master_);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    // The signals as a sysop's shell leaves them.
    for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
    if (options.ignoreHangup) ::signal(SIGHUP, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.background) runInBackground(argv);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

TerminalRun::~TerminalRun() {
  if (child_ > 0 && !exited_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  ::close(master_);
  ::close(slave_);
}

void TerminalRun::type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("cannot type on the terminal");
}

bool TerminalRun::waitForScreen(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (screen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    readScreen(100);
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
  if (exited_) return false;
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) == child_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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
  while (running() && std::chrono::steady_clock::now() < deadline) readScreen(20);
  if (running()) return -1;
  while (readScreen(50)) {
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
