#include "terminal_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// A bound against a hang only, long enough for a loaded machine of two cores.
constexpr auto kPatience = 60s;

// The system call `process` is asleep in, and its first argument, as Linux
// shows them in /proc/PID/syscall; none while it runs.
struct SystemCall {
  long number = -1;
  long long first = -1;
};
std::optional<SystemCall> asleepIn(pid_t process) {
  std::ifstream shown("/proc/" + std::to_string(process) + "/syscall");
  std::string number;
  std::string first;
  if (!(shown >> number >> first) || number == "running") return std::nullopt;
  try {
    return SystemCall{std::stol(number), std::stoll(first, nullptr, 16)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// In the child before the exec: stays behind as the leader of the session,
// as the shell would, ignoring what the keyboard sends the foreground, and
// ends as the program ended once it has reaped all the program left behind.
void holdTheSession() {
  const pid_t program = ::fork();
  if (program <= 0) return;  // the program goes on to its exec
  ::close_range(3, ~0U, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(signal, SIG_IGN);
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  while (::wait(nullptr) > 0 || errno == EINTR) {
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
  // The processes the program leaves behind (Wine's console) end as this
  // process's children, reaped here as they end: a process that has ended
  // holds the terminal no longer, whenever the system's first process gets
  // to reaping it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ChildOptions child;
  child.command = options.command;
  child.directory = directory;
  child.input = options.inputFromNull ? nullDevice() : given(slave_);
  child.output = given(slave_);
  child.errors = options.errorsTo.empty() ? given(slave_) : toFile(options.errorsTo);
  child.session = true;
  child.ignoreHangup = options.ignoreHangup;
  child.backgroundJob = options.background;
  if (options.sessionHeldForTheProgram) child.beforeExec = holdTheSession;
  child_ = ChildProcess(child);
  // Its own system calls show only where the process is the program itself:
  // not a shell's stand-in, nor Wine's loader of a Windows program.
  std::error_code error;
  const fs::path program = options.command.empty() ? fs::path() : fs::path(options.command[0]);
  readsShown_ =
      child_.started() && !options.background && program.has_parent_path() &&
      fs::equivalent(fs::read_symlink("/proc/" + std::to_string(pid()) + "/exe", error), program, error);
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
  return waitUntil([this] { return (settingsNow().c_lflag & ECHO) == 0; });
}

bool TerminalRun::waitUntil(const std::function<bool()>& reached) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (;;) {
    if (!running()) return false;
    if (reached()) return true;
    // What the program does next shows on the screen, in its end, or in its
    // state, which nothing announces: looked at again in a moment.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    readScreenUntil(std::min(deadline, std::chrono::steady_clock::now() + 2ms));
  }
}

bool TerminalRun::waitsForAKey() {
  return waitUntil([this] {
    int unread = 0;
    if ((settingsNow().c_lflag & ECHO) != 0 || ::ioctl(slave_, FIONREAD, &unread) != 0 || unread != 0)
      return false;
    if (!readsShown_) return true;
    const std::optional<SystemCall> call = asleepIn(pid());
    return call && call->number == SYS_read && call->first == STDIN_FILENO;
  });
}

bool TerminalRun::waitsInARead() {
  if (!readsShown_) {
    ADD_FAILURE() << "the system calls of " << pid() << " are not the program's own";
    return false;
  }
  return waitUntil([this] {
    const std::optional<SystemCall> call = asleepIn(pid());
    return call && call->number == SYS_read;
  });
}

int TerminalRun::typeUntilAnswered(const std::string& keys) {
  // Not before the program waits for the key: until then the terminal would
  // echo the keys, or the program throw them away as typed too early.
  // Where its reads do not show, its answer to keys typed again after every
  // 500 ms without one says that it took them.
  waitsForAKey();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (running() && std::chrono::steady_clock::now() < deadline) {
    const std::size_t shown = screen_.size();
    type(keys);
    const auto answerBy = std::chrono::steady_clock::now() + 500ms;
    while (screen_.size() == shown && running() && readScreenUntil(std::min(deadline, answerBy))) {
    }
    if (screen_.size() != shown) break;
  }
  return exitStatus();
}

bool TerminalRun::running() {
  if (!exited_ && !child_.running()) {
    const pid_t group = pid();
    const ChildEnd end = child_.finish();
    exited_ = true;
    status_ = end.status;
    signal_ = end.signal;
    // The run is over once every process of its group has let go of the
    // terminal: Wine's console gives the terminal its settings back after the
    // program has ended.  Nothing announces that: looked at again in a moment.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (::kill(-group, 0) == 0 && std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(-group, nullptr, WNOHANG) > 0) continue;
      pollfd screen{master_, POLLIN, 0};
      if (::poll(&screen, 1, 2) > 0) readScreen(0);
    }
  }
  return !exited_;
}

void TerminalRun::paceFor(std::chrono::milliseconds length) {
  const auto until = std::chrono::steady_clock::now() + length;
  while (running() && readScreenUntil(until)) {
  }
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
