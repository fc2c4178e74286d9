// Zelvik at an interactive console: a pseudo-terminal stands in for the
// sysop's screen and keyboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "run_helper.h"

namespace {

using namespace std::chrono_literals;

const std::string kClear = "\x1b[2J\x1b[H";
const std::string kBanner = kClear + "\x1b[93;40mZelvik v1.0\r\n\x1b[36;40m" +
                            "Counts the board's callers by editor and writes the bulletin\r\n";
const std::string kMissingConfig = "\r\nFile not found in module ZELVIK10 at address 0E4B:0041\r\n";
const std::string kPrompt = "\r\nHit any key to return to system";
const std::string kReset = "\x1b[0m";

// zelvik on a pseudo-terminal.  The parent keeps both ends, so that it can
// see what is left unread on the terminal after the run.
class TerminalRun {
 public:
  explicit TerminalRun(const fs::path& directory, bool inputFromNull = false) {
    termios settings{};
    cfmakeraw(&settings);
    // Line ends reach the screen as written; the rest as a terminal has it.
    settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    settings.c_iflag |= ICRNL | IXON;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VMIN] = 1;
    if (::openpty(&master_, &slave_, nullptr, &settings, nullptr) != 0) throw std::runtime_error("openpty");
    ::tcgetattr(slave_, &before_);
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      if (inputFromNull) ::dup2(::open("/dev/null", O_RDONLY), 0);
      ::close(master_);
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      ::execl(ZELVIK_PROGRAM, ZELVIK_PROGRAM, static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (child_ > 0 && !exited_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads what the program shows until `text` has appeared or 5 s have passed.
  bool waitForScreen(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (screen_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
      readScreen(100);
    return screen_.find(text) != std::string::npos;
  }

  bool running() {
    if (exited_) return false;
    int status = 0;
    if (::waitpid(child_, &status, WNOHANG) == child_) finish(status);
    return !exited_;
  }

  // Waits up to 5 s for the end; the exit status, or -1.
  int exitStatus() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (running() && std::chrono::steady_clock::now() < deadline) readScreen(20);
    if (running()) return -1;
    while (readScreen(50)) {
    }
    return status_;
  }

  const std::string& screen() const { return screen_; }
  pid_t pid() const { return child_; }
  const termios& settingsBefore() const { return before_; }
  termios settingsNow() const {
    termios now{};
    ::tcgetattr(slave_, &now);
    return now;
  }
  // Bytes typed that nobody has read.
  bool inputLeft() const {
    pollfd input{slave_, POLLIN, 0};
    return ::poll(&input, 1, 100) > 0;
  }

 private:
  bool readScreen(int milliseconds) {
    pollfd output{master_, POLLIN, 0};
    if (::poll(&output, 1, milliseconds) <= 0) return false;
    char buffer[1024];
    const ssize_t count = ::read(master_, buffer, sizeof buffer);
    if (count <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }
  void finish(int status) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string screen_;
  termios before_{};
};

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

TEST(Console, ShowsTheBannerInColourOnAClearedScreenAndAsksForNothingAfterACompleteRun) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  TerminalRun run(dir.path());
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.screen(), kBanner + kReset);
}

TEST(Console, AsksForAKeyAfterAFailureIgnoringKeysTypedBeforeThePrompt) {
  RunDirectory dir;
  TerminalRun run(dir.path());
  run.type("early");
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(run.running()) << "keys typed before the prompt ended the wait";
  run.type("k");
  EXPECT_EQ(run.exitStatus(), 53);
  // The terminal itself echoes what was typed before Zelvik took the keyboard.
  std::string screen = run.screen();
  const auto echo = screen.find("early");
  if (echo != std::string::npos) screen.erase(echo, 5);
  EXPECT_EQ(screen, kBanner + kMissingConfig + kPrompt + "\r\n" + kReset);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
  EXPECT_FALSE(run.inputLeft());
}

TEST(Console, TakesCtrlCAsTheKeyAndIsNotInterruptedByIt) {
  RunDirectory dir;
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  std::this_thread::sleep_for(800ms);
  ::kill(-run.pid(), SIGINT);
  ::kill(-run.pid(), SIGQUIT);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(run.running()) << "a break signal ended the run";
  run.type("\x03");
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

TEST(Console, TakesTheWholeOfAKeyThatSendsSeveralBytes) {
  RunDirectory dir;
  TerminalRun run(dir.path());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  std::this_thread::sleep_for(800ms);
  run.type("\x1b[A");
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_FALSE(run.inputLeft()) << "part of the arrow key was left for the shell";
}

TEST(Console, DoesNotWaitWhenStandardInputIsNotTheKeyboard) {
  RunDirectory dir;
  TerminalRun run(dir.path(), true);
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kReset);
}

}  // namespace
