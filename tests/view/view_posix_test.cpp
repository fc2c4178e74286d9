// zelvik-view where only a POSIX host can put it: on a pseudo-terminal that
// the sysop interrupts, in front of a pipe whose reader goes away, on files
// that never end, and in a locale that is not UTF-8.
#include "view_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "traced_opens.h"
#include "view/picture.h"
#include "view_run.h"

namespace {

using namespace std::chrono_literals;

// Reads what `fd` gives until `enough` bytes have come, it ends, or the time
// is up.
std::string readFrom(int fd, std::size_t enough, std::chrono::seconds limit = 30s) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  while (got.size() < enough) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, enough - got.size()));
    if (count <= 0) break;
    got.append(buffer, static_cast<std::size_t>(count));
  }
  return got;
}

// A bulletin of `lines` coloured lines, each with box and block characters.
std::string colouredBulletin(std::size_t lines) {
  std::string bulletin = "@X0F@CLS@\r\n";
  for (std::size_t i = 0; i < lines; ++i)
    bulletin += "@X1F\xDB\xDF\xDC @X2E\xB0\xB1\xB2 @X70line\xB3\xC4\r\n";
  return bulletin;
}

// Whether `shown` is whole characters and escape sequences, none cut short.
::testing::AssertionResult wellFormed(const std::string& shown) {
  for (std::size_t at = 0; at < shown.size();) {
    const auto byte = static_cast<unsigned char>(shown[at]);
    std::size_t length = 1;
    if (byte == 0x1b) {
      if (at + 1 >= shown.size() || shown[at + 1] != '[')
        return ::testing::AssertionFailure() << "ESC at " << at;
      length = 2;
      while (at + length < shown.size() &&
             (std::isdigit(static_cast<unsigned char>(shown[at + length])) || shown[at + length] == ';')) {
        ++length;
      }
      if (at + length >= shown.size()) return ::testing::AssertionFailure() << "sequence cut at " << at;
      ++length;
    } else if (byte >= 0x80) {
      length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      if (at + length > shown.size()) return ::testing::AssertionFailure() << "character cut at " << at;
    }
    at += length;
  }
  return ::testing::AssertionSuccess();
}

// ---- Memory

// The most memory the running program has held at once (VmHWM), its own
// alone: the count starts again at exec.
long peakMemoryKiB(pid_t child) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The FIFO opened for writing once `reader` opens it for reading; -1 when
// the reader ends first.  The open waits on a thread of its own, and is let
// go by a reader of the test's own should the child end first.
int openWhenRead(const fs::path& fifo, const ChildProcess& reader) {
  int opened[2];
  if (::pipe2(opened, O_CLOEXEC) != 0) return -1;
  std::thread opener([&] {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    static_cast<void>(::write(opened[1], &writer, sizeof writer));
  });
  pollfd waits[2] = {{opened[0], POLLIN, 0}, {static_cast<int>(reader.endEvent()), POLLIN, 0}};
  int writer = -1;
  const int ready = ::poll(waits, 2, static_cast<int>(std::chrono::milliseconds(kHangBound).count()));
  if (ready <= 0 || waits[0].revents == 0) {
    // No reader is coming: one of the test's lets the open go through.
    const int releaser = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    opener.join();
    static_cast<void>(::read(opened[0], &writer, sizeof writer));
    if (writer >= 0) ::close(writer);
    writer = -1;
    if (releaser >= 0) ::close(releaser);
  } else {
    opener.join();
    static_cast<void>(::read(opened[0], &writer, sizeof writer));
  }
  ::close(opened[0]);
  ::close(opened[1]);
  return writer;
}

// zelvik-view with `arguments`, the last of them a FIFO that the test opens
// for writing once zelvik-view opens it; `feed` writes into it.  The peak
// memory is read while zelvik-view still waits on the FIFO, after every
// file before it and every byte fed.
long peakMemoryOfRun(const fs::path& fifo, std::vector<std::string> arguments, std::uint64_t feed) {
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) return -1;
  ViewStart view;
  view.arguments = std::move(arguments);
  view.arguments.push_back(fifo.string());
  ChildProcess child = startView(view);
  const int writer = openWhenRead(fifo, child);
  static const std::string zeros(1 << 20, '\0');
  for (std::uint64_t left = feed; left > 0 && writer >= 0;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    const ssize_t count = ::write(writer, zeros.data(), size);
    if (count <= 0) break;
    left -= static_cast<std::uint64_t>(count);
  }
  const long peak = peakMemoryKiB(static_cast<pid_t>(child.id()));
  if (writer >= 0) ::close(writer);
  const ChildEnd end = child.finish(300s);
  return end.ended && end.status == 0 ? peak : -1;
}

// The file is read in blocks: the peak memory does not depend on its size.
TEST(ViewMemory, IsTheSameForAKibibyteAndAGibibyteFile) {
  RunDirectory dir;
  std::string start = colouredBulletin(25);
  start.resize(1024, ' ');
  writeFile(dir / "small.bbs", start);
  writeFile(dir / "large.bbs", start);
  fs::resize_file(dir / "large.bbs", std::uintmax_t{1} << 30);  // the rest is a hole of 0x00
  const long small = peakMemoryOfRun(dir / "hold", {(dir / "small.bbs").string()}, 0);
  const long large = peakMemoryOfRun(dir / "hold", {(dir / "large.bbs").string()}, 0);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LE(std::abs(large - small), 1024) << small << " KiB for 1 KiB, " << large << " KiB for 1 GiB";
}

// So is the ANSI art's, for a kibibyte and a gibibyte through a FIFO.
TEST(ViewMemory, OfTheAnsiArtIsTheSameForAKibibyteAndAGibibyte) {
  RunDirectory dir;
  const long small = peakMemoryOfRun(dir / "art.bbs", {"--ansi"}, 1024);
  const long large = peakMemoryOfRun(dir / "art.bbs", {"--ansi"}, std::uint64_t{1} << 30);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LE(std::abs(large - small), 1024) << small << " KiB for 1 KiB, " << large << " KiB for 1 GiB";
}

// ---- Files that do not end

// zelvik-view /dev/zero | head -c 1000000: the blanks come at once, and the
// end of the reader ends the viewer, with status 1 and no message.
TEST(ViewEndlessInput, DevZeroThroughHeadEndsAtOnce) {
  RunDirectory dir;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const int error = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ViewStart view;
  view.arguments = {"/dev/zero"};
  view.output = pipeEnds[1];
  view.error = error;
  ChildProcess child = startView(view);
  ::close(pipeEnds[1]);
  ::close(error);
  const std::string head = readFrom(pipeEnds[0], 1000000);
  ::close(pipeEnds[0]);
  const ChildEnd end = child.finish(30s);
  EXPECT_EQ(head, std::string(1000000, ' '));
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(readFile(dir / "err"), "");
}

// The 0x1A ends the file: nothing after it is waited for.  The writer of the
// FIFO keeps it open, so only the 0x1A can end the run.
TEST(ViewEndlessInput, StopsReadingAtTheEndOfFileByte) {
  RunDirectory dir;
  const fs::path fifo = dir / "bulletin.bbs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int output = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ViewStart view;
  view.arguments = {fifo.string()};
  view.output = output;
  ChildProcess child = startView(view);
  ::close(output);
  const int writer = openWhenRead(fifo, child);
  ASSERT_GE(writer, 0);
  const std::string bytes = "@X1Fhi\xDB\r\n\x1a";
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const ChildEnd end = child.finish(30s);
  ::close(writer);
  ASSERT_TRUE(end.ended) << "zelvik-view waited for more after the 0x1A";
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(readFile(dir / "out"), "hi\xE2\x96\x88\n");
}

// A reader that has gone before anything was read: status 1, no message,
// not a death by SIGPIPE.
TEST(ViewEndlessInput, AClosedPipeEndsTheRunWithStatusOne) {
  RunDirectory dir;
  writeFile(dir / "bulletin.bbs", colouredBulletin(10000));
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  const int error = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (const char* mode : {"--plain", "--ansi"}) {
    ViewStart view;
    view.arguments = {mode, (dir / "bulletin.bbs").string()};
    view.output = pipeEnds[1];
    view.error = error;
    const ChildEnd end = startView(view).finish(30s);
    ASSERT_TRUE(end.ended) << mode;
    EXPECT_EQ(end.signal, 0) << mode;
    EXPECT_EQ(end.status, 1) << mode;
  }
  ::close(pipeEnds[1]);
  ::close(error);
  EXPECT_EQ(readFile(dir / "err"), "");
}

// --help and --version that cannot be written end with status 1 and say why.
TEST(ViewLostAnswer, EndsWithStatusOneAndTheReasonOnStandardError) {
  RunDirectory dir;
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[0]);
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  struct Output {
    const char* what;
    int descriptor;
    int error;
  };
  for (const Output& output :
       {Output{"a full device", full, ENOSPC}, Output{"a closed pipe", pipeEnds[1], EPIPE}}) {
    for (const char* option : {"--help", "-h", "--version", "-V"}) {
      const int error = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ViewStart view;
      view.arguments = {option};
      view.output = output.descriptor;
      view.error = error;
      const ChildEnd end = startView(view).finish(30s);
      ::close(error);
      EXPECT_EQ(end.signal, 0) << option << " to " << output.what;
      EXPECT_EQ(end.status, 1) << option << " to " << output.what;
      EXPECT_EQ(readFile(dir / "err"),
                "zelvik-view: standard output: " + std::string(std::strerror(output.error)) + "\n")
          << option << " to " << output.what;
    }
  }
  ::close(pipeEnds[1]);
  ::close(full);
}

// ---- Stopped on a terminal

// The sysop's terminal: a pseudo-terminal whose other end the test reads.  It
// passes bytes through as written and does not echo, so that what the test
// reads is what zelvik-view wrote; a break key does not throw away output
// already written.
class Terminal {
 public:
  Terminal() {
    termios settings{};
    ::cfmakeraw(&settings);
    settings.c_lflag |= ISIG | NOFLSH;
    settings.c_cc[VINTR] = 3;
    settings.c_cc[VMIN] = 1;
    if (::openpty(&master_, &slave_, nullptr, &settings, nullptr) != 0) throw std::runtime_error("openpty");
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  int master() const { return master_; }
  // The sysop's connection drops: the terminal hangs up.
  void hangUp() {
    ::close(master_);
    master_ = -1;
  }
  // Starts zelvik-view with the terminal as its own, then lets go of it, so
  // that the master end reads its end when the program has gone.
  ChildProcess start(ViewStart view) {
    view.output = slave_;
    view.terminal = true;
    ChildProcess child = startView(view);
    ::close(slave_);
    slave_ = -1;
    return child;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

struct Stop {
  const char* name;
  int signal;
  bool typed;  // Ctrl-C typed on the terminal, or the signal sent by kill
};

class ViewStopped : public testing::TestWithParam<Stop> {};

TEST_P(ViewStopped, FinishesTheCharacterResetsTheColoursAndEndsByTheSignal) {
  RunDirectory dir;
  writeFile(dir / "bulletin.bbs", colouredBulletin(200000));
  Terminal terminal;
  ViewStart view;
  view.arguments = {(dir / "bulletin.bbs").string()};
  ChildProcess child = terminal.start(view);
  std::string shown = readFrom(terminal.master(), 65536);
  ASSERT_EQ(shown.size(), 65536u) << "zelvik-view showed too little";
  if (GetParam().typed) {
    ASSERT_EQ(::write(terminal.master(), "\x03", 1), 1);
  } else {
    ::kill(static_cast<pid_t>(child.id()), GetParam().signal);
  }
  shown += readFrom(terminal.master(), std::string::npos);
  const ChildEnd end = child.finish(30s);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, GetParam().signal);
  EXPECT_NE(shown.find("\x1b[97;44m\xE2\x96\x88"), std::string::npos) << "no colour was shown";
  EXPECT_LT(shown.size(), colouredBulletin(200000).size()) << "the whole bulletin was shown";
  EXPECT_TRUE(wellFormed(shown));
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown.substr(shown.size() - 4), "\x1b[0m")
      << testing::PrintToString(shown.substr(shown.size() - 40));
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewStopped,
                         testing::Values(Stop{"ctrl_c_typed", SIGINT, true}, Stop{"sigterm", SIGTERM, false},
                                         Stop{"sighup", SIGHUP, false}),
                         [](const testing::TestParamInfo<Stop>& stop) { return stop.param.name; });

// Whether `child` has its stop handlers in place and sleeps in the system:
// waits for a FIFO's writer, or for its bytes.  False after a minute.
bool waitsWithItsHandlers(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    bool sleeping = false;
    unsigned long long caught = 0;
    for (std::string line; std::getline(status, line);) {
      // "State:\tS (sleeping)": the letter after the tab, not the S of "State".
      if (line.rfind("State:\t", 0) == 0) sleeping = line.compare(7, 1, "S") == 0;
      if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    }
    if (sleeping && (caught >> (SIGTERM - 1) & 1) != 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

struct Wait {
  const char* name;
  const char* fed;  // written into the FIFO, which is then held open; none: no writer at all
  std::string shown;
};

class ViewStoppedWaiting : public testing::TestWithParam<Wait> {};

// zelvik-view FIFO waits for a writer, as cat does, and then for its bytes;
// a stop ends either wait, and the program ends by the signal, with the
// colours reset.
TEST_P(ViewStoppedWaiting, EndsByTheSignalWithTheColoursReset) {
  RunDirectory dir;
  const fs::path fifo = dir / "bulletin.bbs";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Terminal terminal;
  ViewStart view;
  view.arguments = {fifo.string()};
  ChildProcess child = terminal.start(view);
  int writer = -1;
  std::string shown;
  if (GetParam().fed != nullptr) {
    writer = openWhenRead(fifo, child);
    ASSERT_GE(writer, 0);
    const std::string fed = GetParam().fed;
    ASSERT_EQ(::write(writer, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
    shown = readFrom(terminal.master(), GetParam().shown.size() - 4);
  }
  ASSERT_TRUE(waitsWithItsHandlers(static_cast<pid_t>(child.id())));
  ::kill(static_cast<pid_t>(child.id()), SIGTERM);
  shown += readFrom(terminal.master(), std::string::npos);
  const ChildEnd end = child.finish(30s);
  if (writer >= 0) ::close(writer);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Fifo, ViewStoppedWaiting,
                         testing::Values(Wait{"for_a_writer", nullptr, "\x1b[0m"},
                                         Wait{"for_bytes", "@X1Fhi\xDB\r\n@X2Eho",
                                              "\x1b[97;44mhi\xE2\x96\x88\x1b[0m\n\x1b[93;42mho\x1b[0m"}),
                         [](const testing::TestParamInfo<Wait>& wait) { return wait.param.name; });

// A terminal that hangs up fails the writes and sends SIGHUP: the program
// ends by the signal, as the manual says, not with a write error.
TEST(ViewStoppedBy, ATerminalThatHangsUpEndsItBySighup) {
  RunDirectory dir;
  writeFile(dir / "bulletin.bbs", colouredBulletin(200000));
  Terminal terminal;
  ViewStart view;
  view.arguments = {(dir / "bulletin.bbs").string()};
  ChildProcess child = terminal.start(view);
  ASSERT_EQ(readFrom(terminal.master(), 4096).size(), 4096u);
  terminal.hangUp();
  const ChildEnd end = child.finish(30s);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, SIGHUP);
}

// Started with nohup, a hangup does not stop it.
TEST(ViewStoppedNot, AHangupIgnoredAtTheStartStaysIgnored) {
  RunDirectory dir;
  const std::string bulletin = colouredBulletin(20000);
  writeFile(dir / "bulletin.bbs", bulletin);
  Terminal terminal;
  ViewStart view;
  view.arguments = {"--plain", (dir / "bulletin.bbs").string()};
  view.ignoreHangup = true;
  ChildProcess child = terminal.start(view);
  std::string shown = readFrom(terminal.master(), 4096);
  ::kill(static_cast<pid_t>(child.id()), SIGHUP);
  shown += readFrom(terminal.master(), std::string::npos);
  const ChildEnd end = child.finish(30s);
  ASSERT_TRUE(end.ended);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, 0);
  // A blank top line, then 31 bytes a line: 3 + 3 + 2 characters of 3 bytes,
  // 2 blanks, "line" and the line end.
  EXPECT_EQ(shown.size(), 1 + 20000u * 31);
}

// ---- Standard input by its names

// `zelvik-view /dev/stdin < EDIT.BBS`, and the same from a pipe: the system
// follows the name to whatever standard input is.
TEST(ViewStandardInput, IsShownByEachOfItsNames) {
  RunDirectory dir;
  const std::string bulletin = "@X1Fhi\xDB\r\n";
  writeFile(dir / "EDIT.BBS", bulletin);
  for (const char* name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    for (const bool piped : {false, true}) {
      const std::string what = std::string(name) + (piped ? " from a pipe" : " from a file");
      int input = -1;
      if (piped) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ASSERT_EQ(::write(pipeEnds[1], bulletin.data(), bulletin.size()),
                  static_cast<ssize_t>(bulletin.size()));
        ::close(pipeEnds[1]);
        input = pipeEnds[0];
      } else {
        input = ::open((dir / "EDIT.BBS").c_str(), O_RDONLY);
      }
      const int output = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int error = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ViewStart view;
      view.arguments = {name};
      view.input = input;
      view.output = output;
      view.error = error;
      const ChildEnd end = startView(view).finish();
      for (const int fd : {input, output, error}) ::close(fd);
      EXPECT_EQ(end.status, 0) << what;
      EXPECT_EQ(readFile(dir / "out"), "hi\xE2\x96\x88\n") << what;
      EXPECT_EQ(readFile(dir / "err"), "") << what;
    }
  }
}

// ---- Files that cannot be read

// Named with the system's words in each of the three ways, and nothing
// written: a read that fails (the program's own memory at address 0), and a
// directory.
TEST(ViewUnreadable, IsReportedInTheSystemsWords) {
  RunDirectory dir;
  fs::create_symlink("/proc/self/mem", dir / "mem.bbs");
  fs::create_directory(dir / "dir.bbs");
  std::vector<std::vector<std::string>> modes = {{}, {"--ansi"}, {"--html", "out.html"}};
  if (view::picturesAvailable()) modes.push_back({"--png", "out.png"});
  for (const auto& [name, reason] : {std::pair{"mem.bbs", EIO}, std::pair{"dir.bbs", EISDIR}}) {
    for (std::vector<std::string> arguments : modes) {
      arguments.push_back(name);
      const std::string what = arguments.front() + " " + name;
      const ViewRun run = runView(dir.path(), arguments);
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_EQ(run.err, "zelvik-view: " + std::string(name) + ": " + std::strerror(reason) + "\n") << what;
      EXPECT_FALSE(fs::exists(dir / "out.png")) << what;
      EXPECT_FALSE(fs::exists(dir / "out.html")) << what;
    }
  }
}

// ---- The locale's character set

TEST(ViewLocale, ShowsAsciiStandInsUnlessTheLocaleIsUtf8) {
  RunDirectory dir;
  writeFile(dir / "good.bbs", "@X1Fhi\xDB\xC4\x82\r\n");
  const struct {
    const char* lang;
    std::vector<std::string> environment;
    std::string shown;
  } cases[] = {
      {"C", {}, "hi#-e\n"},
      {"POSIX", {}, "hi#-e\n"},
      {"C.UTF-8", {}, "hi\xE2\x96\x88\xE2\x94\x80\xC3\xA9\n"},
      {"C.UTF-8", {"LC_ALL=C"}, "hi#-e\n"},
      {"C.UTF-8", {"LC_CTYPE=C"}, "hi#-e\n"},
      {"C", {"LC_CTYPE=C.UTF-8"}, "hi\xE2\x96\x88\xE2\x94\x80\xC3\xA9\n"},
  };
  for (const auto& entry : cases) {
    const int output = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ViewStart view;
    view.arguments = {(dir / "good.bbs").string()};
    view.output = output;
    view.lang = entry.lang;
    view.environment = entry.environment;
    const ChildEnd end = startView(view).finish();
    ::close(output);
    const std::string where = std::string("LANG=") + entry.lang + (entry.environment.empty() ? "" : " ") +
                              (entry.environment.empty() ? "" : entry.environment[0]);
    EXPECT_EQ(end.status, 0) << where;
    EXPECT_EQ(readFile(dir / "out"), entry.shown) << where;
  }
}

// On a terminal in the C locale the colours stay and the characters are ASCII.
TEST(ViewLocale, ColoursAsciiOnATerminalInTheCLocale) {
  RunDirectory dir;
  writeFile(dir / "good.bbs", "@X1Fhi\xDB\r\n");
  Terminal terminal;
  ViewStart view;
  view.arguments = {(dir / "good.bbs").string()};
  view.lang = "C";
  ChildProcess child = terminal.start(view);
  const std::string shown = readFrom(terminal.master(), std::string::npos);
  const ChildEnd end = child.finish(30s);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(shown, "\x1b[97;44mhi#\x1b[0m\n");
}

// ---- Started with standard input, output or error closed

// The null device takes a standard descriptor closed at the start, before
// any file is opened: the bulletin shown, or the picture drawn, never gets
// its number, and what would have gone there is lost as to /dev/null.
TEST(ViewClosedAtTheStart, StandardDescriptorsAreNeverItsFiles) {
  REQUIRE_STRACE();
  std::vector<std::vector<std::string>> commands = {{ZELVIK_VIEW_PROGRAM, "--plain", "EDIT.BBS"},
                                                    {ZELVIK_VIEW_PROGRAM, "--ansi", "EDIT.BBS"},
                                                    {ZELVIK_VIEW_PROGRAM, "--html", "EDIT.html", "EDIT.BBS"}};
  if (view::picturesAvailable()) commands.push_back({ZELVIK_VIEW_PROGRAM, "--png", "EDIT.PNG", "EDIT.BBS"});
  for (const std::vector<std::string>& command : commands) {
    for (const char* closed : {"0", "1", "2", "0 1 2"}) {
      RunDirectory dir;
      writeFile(dir / "EDIT.BBS", colouredBulletin(3));
      const TracedRun run = traceOpens(dir.path(), command, closed);
      const std::string what = command[1] + " with " + closed + " closed";
      EXPECT_EQ(run.status, 0) << what;
      int files = 0;
      for (const TracedOpen& open : run.opened) {
        if (open.name.starts_with("/")) continue;  // the loader's, the locale's, the null device
        ++files;
        EXPECT_GT(open.descriptor, 2) << open.name << ", " << what;
      }
      EXPECT_GE(files, 1) << what << ": the bulletin was not seen opened";
    }
  }
}

}  // namespace
