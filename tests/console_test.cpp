// Zelvik at an interactive console: a pseudo-terminal stands in for the
// sysop's screen and keyboard.
//
// What the sysop sees at the console is the same whichever program runs
// there, so those tests are written once (ConsoleUnderTest) and run on every
// console the build has: zelvik itself, and zelvik.exe in Wine's console when
// the build is given the cross-built program (ZELVIK_WINDOWS_PROGRAM).  They
// hold the screen as the terminal shows it (rows of text, colours, the
// cursor), the exit status and the terminal's settings; zelvik's own bytes
// too, where the program writes them itself.  What a console does otherwise
// is a field of its ConsoleCase, not a test of its own.  The rest of the file
// is what only a POSIX console has: signals, jobs, descriptors closed at the
// start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "remedy_lines.h"
#include "run_helper.h"
#include "terminal_run.h"
#include "terminal_screen.h"
#include "traced_opens.h"

namespace {

const std::string kClear = "\x1b[2J\x1b[H";
const std::string kBanner = kClear + "\x1b[93;40mZelvik v1.0\r\n\x1b[36;40m" +
                            "Counts the board's callers by editor and writes the bulletin\r\n";
const std::string kMissingConfig = "\r\nFile not found in module ZELVIK10 at address 0E4B:0041\r\n";
const std::string kPrompt = "\r\nHit any key to return to system";
const std::string kReset = "\x1b[0m";
// The banner where the run may not use the screen as its own: its bytes
// alone.
const std::string kPlainBanner =
    "Zelvik v1.0\r\nCounts the board's callers by editor and writes the bulletin\r\n";

// The detail line of a run without ZELVIK.CFG and the line of what to do.
std::string missingConfigDetail() {
  return "zelvik: ZELVIK.CFG: " + systemReasonNoFile() + "\n" + remedy::kNoConfiguration;
}
const std::string kRemedyText = remedy::kNoConfiguration.substr(0, remedy::kNoConfiguration.size() - 1);

TerminalOptions zelvik(bool inputFromNull = false) {
  TerminalOptions options;
  options.command = {ZELVIK_PROGRAM};
  options.inputFromNull = inputFromNull;
  return options;
}

// --- What every console shows ----------------------------------------------

// A console under test: the program the sysop starts at the terminal, and
// what that console does in its own way.
struct ConsoleCase {
  std::string name;
  std::vector<std::string> command;
  // The detail line of a run without ZELVIK.CFG, in that system's words.
  std::string detail;
  // The bytes on the terminal are the program's own, so that they are held
  // to the byte as well as to the screen they make.
  bool ownBytes;
  // The terminal's own colours are back after every run.
  bool coloursAlwaysBack;
  // A line feed written to the console starts the next line at its start.
  // The test's terminal does no output processing, so where the program's
  // LF reaches it as written, it only moves the cursor down.
  bool lineFeedStartsTheLine;
  // SIGINT and SIGQUIT sent to the run's process group reach the program
  // itself, which rides them out during the key wait.
  bool breakSignalsReachTheProgram;
  // The console is a process of its own that gives the terminal back after
  // the program has ended.
  bool consoleOutlivesTheProgram;
};

// A failed test names the console, not the bytes of its case.
void PrintTo(const ConsoleCase& console, std::ostream* out) { *out << console.name; }

ConsoleCase nativeConsole() {
  return {.name = "zelvik",
          .command = {ZELVIK_PROGRAM},
          .detail = "zelvik: ZELVIK.CFG: " + systemReasonNoFile(),
          .ownBytes = true,
          .coloursAlwaysBack = true,
          .lineFeedStartsTheLine = false,
          .breakSignalsReachTheProgram = true,
          .consoleOutlivesTheProgram = false};
}

// zelvik.exe in Wine's console on the terminal.  Wine leaves the terminal as
// it is (echo and line input on) until the program first reads the console,
// then takes it (echo and line input off, its signals on) and gives it back
// as it was at the end.  It draws the console's screen in escape sequences of
// its own: a clear as every line erased in turn and the cursor sent home; a
// character's foreground colour, with black, the console's background here,
// left to the terminal's own background.  It writes the terminal's default
// colours back as its console closes, but not always: now and then the run's
// last colour is left for the shell.  Ctrl-C stays the terminal's interrupt
// character: a signal reaches Wine, not the program, and Wine makes SIGINT
// the console's break event, which answers the key wait as a Ctrl-C does,
// while SIGQUIT ends Wine itself.  Wine takes keys from the terminal only
// once the program asks its console for input; the key wait asks before it
// throws the early ones away.
ConsoleCase wineConsole() {
  // Wine's own diagnostics would land on the same screen.
  ::setenv("WINEDEBUG", "-all", 1);
  return {.name = "wine",
          .command = {"wine", ZELVIK_WINDOWS_PROGRAM},
          // ERROR_FILE_NOT_FOUND in Wine's words.
          .detail = "zelvik: ZELVIK.CFG: File not found",
          .ownBytes = false,
          .coloursAlwaysBack = false,
          .lineFeedStartsTheLine = true,
          .breakSignalsReachTheProgram = false,
          .consoleOutlivesTheProgram = true};
}

// zelvik always; zelvik.exe under Wine where the build has it.
std::vector<ConsoleCase> consolesOfThisBuild() {
  std::vector<ConsoleCase> consoles{nativeConsole()};
  if (std::string(ZELVIK_WINDOWS_PROGRAM) != "") consoles.push_back(wineConsole());
  return consoles;
}

constexpr int kRows = 25;
constexpr int kColumns = 80;

// What the shell left on the screen before the run: rows of text, the cursor
// on the row below them.
const std::string kShellHistory = [] {
  std::string lines;
  for (int row = 0; row < 12; ++row)
    lines += "sysop@board:~$ an earlier command " + std::to_string(row) + "\r\n";
  return lines;
}();

const std::string kTitle = "Zelvik v1.0";
const std::string kNotice = "Counts the board's callers by editor and writes the bulletin";
const std::string kReportText = "File not found in module ZELVIK10 at address 0E4B:0041";
const std::string kPromptText = "Hit any key to return to system";

// A text-mode colour as the terminal's 16-colour palette numbers it: PC
// yellow (14) is its bright yellow, PC cyan (3) its cyan.
constexpr int kBrightYellow = 11;
constexpr int kCyan = 6;

class ConsoleUnderTest : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  const ConsoleCase& console() const { return GetParam(); }

  TerminalOptions options(bool inputFromNull = false) const {
    TerminalOptions options;
    options.command = console().command;
    options.inputFromNull = inputFromNull;
    options.sessionHeldForTheProgram = console().consoleOutlivesTheProgram;
    options.rows = kRows;
    options.columns = kColumns;
    return options;
  }

  // The terminal after the shell's rows and then what the run wrote.
  static std::unique_ptr<TerminalScreen> show(const std::string& shown) {
    auto screen = std::make_unique<TerminalScreen>(kRows, kColumns);
    screen->show(kShellHistory);
    screen->show(shown);
    return screen;
  }

  // The rows of the screen from the top, every row below them blank, and
  // the cursor where it is.
  static void expectScreen(const TerminalScreen& screen, const std::vector<std::string>& rows,
                           VTermPos cursor) {
    for (int row = 0; row < kRows; ++row) {
      const std::string expected =
          row < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row)] : "";
      EXPECT_EQ(screen.row(row), expected) << "row " << row;
    }
    EXPECT_EQ(screen.cursor().row, cursor.row);
    EXPECT_EQ(screen.cursor().col, cursor.col);
  }

  // The rows that the detail line and the line of what to do make from
  // `row` on, and where the cursor is after them: where a line feed only
  // moves the cursor down, each line starts where the one before it ended,
  // and wraps at the terminal's width.
  struct Lines {
    std::vector<std::string> rows;
    VTermPos cursor;
  };
  Lines detailFrom(int row) const {
    Lines shown{{""}, {row, 0}};
    for (const std::string& line : {console().detail, kRemedyText}) {
      for (const char c : line) {
        if (shown.cursor.col == kColumns) {
          shown.rows.emplace_back();
          shown.cursor = {shown.cursor.row + 1, 0};
        }
        shown.rows.back().resize(static_cast<std::size_t>(shown.cursor.col), ' ');
        shown.rows.back() += c;
        ++shown.cursor.col;
      }
      shown.rows.emplace_back();
      shown.cursor = {shown.cursor.row + 1, console().lineFeedStartsTheLine ? 0 : shown.cursor.col};
    }
    shown.rows.pop_back();
    return shown;
  }

  // The screen after a failed run: `above`, then the detail lines.
  void expectDetailBelow(const TerminalScreen& screen, std::vector<std::string> above) const {
    const Lines detail = detailFrom(static_cast<int>(above.size()));
    above.insert(above.end(), detail.rows.begin(), detail.rows.end());
    expectScreen(screen, above, detail.cursor);
  }

  // The bytes on the terminal, to the byte, where they are the program's own.
  void expectBytes(const std::string& shown, const std::string& expected, const char* why = "") const {
    if (console().ownBytes) {
      EXPECT_EQ(shown, expected) << why;
    }
  }

  // The end of the run gave the terminal its own colours back.
  void expectColoursBack(const TerminalScreen& screen) const {
    if (console().coloursAlwaysBack) {
      EXPECT_TRUE(screen.penHasDefaultColours()) << "the run's colour was left";
    }
  }

  std::vector<std::string> promptRows() const { return {kTitle, kNotice, "", kReportText, "", kPromptText}; }

  // A failed run once the key is pressed: the prompt's line ended, then the
  // detail line; the terminal as it was, nothing left unread on it.
  void expectAnsweredPrompt(TerminalRun& run, const std::string& shown) const {
    const auto screen = show(shown);
    expectDetailBelow(*screen, promptRows());
    expectColoursBack(*screen);
    EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
    EXPECT_EQ(run.inputLeft(), "") << "keys were left for the shell";
  }
};

void expectColoured(const TerminalScreen& screen, int row, std::size_t length, int colour) {
  for (int column = 0; column < static_cast<int>(length); ++column) {
    const VTermScreenCell cell = screen.cellAt(row, column);
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&cell.fg)) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.fg.indexed.idx, colour) << "row " << row << ", column " << column;
    // Black, or no background at all: the terminal's own then shows.
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ||
                (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx == 0))
        << "row " << row << ", column " << column;
  }
}

TEST_P(ConsoleUnderTest, ShowsTheBannerInColourOnAClearedScreenAndAsksForNothingAfterACompleteRun) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  TerminalRun run(dir.path(), options());
  EXPECT_EQ(run.exitStatus(), 0);
  const auto screen = show(run.screen());
  expectScreen(*screen, {kTitle, kNotice}, {2, 0});
  expectColoured(*screen, 0, kTitle.size(), kBrightYellow);
  expectColoured(*screen, 1, kNotice.size(), kCyan);
  expectColoursBack(*screen);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
  EXPECT_EQ(readFile(dir / "EDIT.BBS").size(), 926u);
  expectBytes(run.screen(), kBanner + kReset);
}

TEST_P(ConsoleUnderTest, AsksForAKeyAfterAFailureIgnoringKeysTypedBeforeThePrompt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options());
  run.type("early");
  ASSERT_TRUE(run.waitForScreen(kPromptText)) << run.screen();
  EXPECT_TRUE(run.waitsForAKey()) << "keys typed before the prompt ended the wait";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  expectAnsweredPrompt(run, run.screenWithoutEcho("early"));
  expectBytes(run.screenWithoutEcho("early"),
              kBanner + kMissingConfig + kPrompt + "\r\n" + kReset + missingConfigDetail());
}

// On the screen of the report the detail line comes last, once the key has
// been pressed and the terminal is as it was; the screen up to the key is as
// without it.
TEST_P(ConsoleUnderTest, ShowsTheDetailLineAfterTheKeyOnceTheTerminalIsBack) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options());
  ASSERT_TRUE(run.waitForScreen(kPromptText)) << run.screen();
  EXPECT_TRUE(run.waitsForAKey()) << "the run did not wait for a key";
  expectScreen(*show(run.screen()), promptRows(), {5, static_cast<int>(kPromptText.size())});
  expectBytes(run.screen(), kBanner + kMissingConfig + kPrompt, "something more before the key");
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  expectAnsweredPrompt(run, run.screen());
  expectBytes(run.screen(), kBanner + kMissingConfig + kPrompt + "\r\n" + kReset + missingConfigDetail());
}

// Typed at the prompt, Ctrl-C is the key that answers it: the run ends with
// the error's own status, not as a program interrupted.
TEST_P(ConsoleUnderTest, TakesCtrlCAsTheKeyAndIsNotInterruptedByIt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options());
  ASSERT_TRUE(run.waitForScreen(kPromptText)) << run.screen();
  if (console().breakSignalsReachTheProgram) {
    ::kill(-run.pid(), SIGINT);
    ::kill(-run.pid(), SIGQUIT);
    EXPECT_TRUE(run.waitsForAKey()) << "a break signal ended the run";
  }
  EXPECT_EQ(run.typeUntilAnswered("\x03"), 53);
  expectAnsweredPrompt(run, run.screen());
}

TEST_P(ConsoleUnderTest, TakesTheWholeOfAKeyThatSendsSeveralBytes) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options());
  ASSERT_TRUE(run.waitForScreen(kPromptText)) << run.screen();
  EXPECT_EQ(run.typeUntilAnswered("\x1b[A"), 53);
  // Nothing of the arrow key shown, nothing left for the shell.
  expectAnsweredPrompt(run, run.screen());
}

TEST_P(ConsoleUnderTest, DoesNotWaitWhenStandardInputIsNotTheKeyboard) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options(true));
  EXPECT_EQ(run.exitStatus(), 53);
  const auto screen = show(run.screen());
  expectDetailBelow(*screen, {kTitle, kNotice, "", kReportText});
  expectColoursBack(*screen);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
  expectBytes(run.screen(), kBanner + kMissingConfig + kReset + missingConfigDetail());
}

// The detail line goes where standard error goes; on another file than the
// screen, at once.
TEST_P(ConsoleUnderTest, WritesTheDetailLineWhenStandardErrorIsNotTheScreen) {
  RunDirectory dir;
  const fs::path errors = dir.path().parent_path() / (dir.path().filename().string() + ".errors");
  TerminalOptions options = this->options(true);
  options.errorsTo = errors;
  TerminalRun run(dir.path(), options);
  EXPECT_EQ(run.exitStatus(), 53);
  const auto screen = show(run.screen());
  expectScreen(*screen, {kTitle, kNotice, "", kReportText}, {4, 0});
  expectColoursBack(*screen);
  EXPECT_EQ(readFile(errors), console().detail + "\n" + remedy::kNoConfiguration);
  expectBytes(run.screen(), kBanner + kMissingConfig + kReset);
  fs::remove(errors);
}

// Keys that keep coming after the key (auto-repeat, a noisy line) are taken
// as the rest of it only for a while: the run ends all the same.
TEST_P(ConsoleUnderTest, EndsTheWaitWhileKeysKeepComing) {
  RunDirectory dir;
  TerminalRun run(dir.path(), options());
  ASSERT_TRUE(run.waitForScreen(kPromptText)) << run.screen();
  ASSERT_TRUE(run.waitsForAKey());
  for (int typed = 0; typed < 1000 && run.running(); ++typed) {
    run.type("x");
    run.paceFor(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(run.running()) << "the wait went on as long as keys came";
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleUnderTest, ::testing::ValuesIn(consolesOfThisBuild()),
                         [](const ::testing::TestParamInfo<ConsoleCase>& c) { return c.param.name; });

// --- zelvik alone: a console that is given back ---------------------------------

// A signal that ends the run while it waits for the key ends it all the
// same, but gives the terminal back first: its settings as they were, the
// colours reset.
class SignalAtTheKey : public ::testing::TestWithParam<int> {};

TEST_P(SignalAtTheKey, GivesTheTerminalBackAndEndsTheRunByThatSignal) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  ASSERT_TRUE(run.waitForKeyboard());
  ::kill(run.pid(), GetParam());
  EXPECT_EQ(run.endSignal(), GetParam());
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore())) << "the terminal was left raw";
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kPrompt + kReset);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheKey, ::testing::Values(SIGTERM, SIGHUP, SIGALRM, SIGUSR1),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           return std::string(sigabbrev_np(signal.param));
                         });

// Under nohup a hangup changes nothing: the key still ends the wait.
TEST(Console, KeepsWaitingForTheKeyAfterAHangupThatWasIgnoredAtTheStart) {
  RunDirectory dir;
  TerminalOptions options = zelvik();
  options.ignoreHangup = true;
  TerminalRun run(dir.path(), options);
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  ASSERT_TRUE(run.waitForKeyboard());
  ::kill(run.pid(), SIGHUP);
  EXPECT_TRUE(run.waitsForAKey()) << "the hangup ended the run";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
}

// ZELVIK.CFG a FIFO whose writer says nothing: the run waits for its first
// line with the banner's colours on the screen.
void holdTheRunAfterTheBanner(const RunDirectory& dir, int& writer) {
  ASSERT_EQ(::mkfifo((dir / "ZELVIK.CFG").c_str(), 0644), 0);
  writer = ::open((dir / "ZELVIK.CFG").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
}

TEST(Console, ResetsTheColoursWhenASignalEndsTheRunBeforeItsEnd) {
  RunDirectory dir;
  int writer = -1;
  holdTheRunAfterTheBanner(dir, writer);
  TerminalRun run(dir.path(), zelvik(true));
  ASSERT_TRUE(run.waitForScreen(kBanner)) << run.screen();
  EXPECT_TRUE(run.waitsInARead());
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.endSignal(), SIGTERM);
  EXPECT_EQ(run.screen(), kBanner + kReset);
  ::close(writer);
}

// Output held by Ctrl-S would hold the reset too: the signal ends the run
// without it rather than never.
TEST(Console, EndsByTheSignalWhenTheTerminalsOutputIsHeld) {
  RunDirectory dir;
  int writer = -1;
  holdTheRunAfterTheBanner(dir, writer);
  TerminalRun run(dir.path(), zelvik(true));
  ASSERT_TRUE(run.waitForScreen(kBanner)) << run.screen();
  run.type("\x13");
  EXPECT_TRUE(run.waitsInARead());
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.endSignal(), SIGTERM) << "the run hung on the held terminal";
  ::close(writer);
}

// --- In the background --------------------------------------------------------

// Started in the background (`zelvik &`), the run has no claim on the
// terminal: it writes its bytes there, plain, as to any file, leaves the
// screen and the settings alone, waits for no key, and is never stopped for
// touching the terminal, with the terminal's TOSTOP on or off.
struct BackgroundCase {
  const char* name;
  bool completeRun;
  bool outputStops;
};

class Background : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(Background, LeavesTheTerminalAloneAndIsNeverStopped) {
  const BackgroundCase& c = GetParam();
  RunDirectory dir;
  if (c.completeRun) {
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  }
  TerminalOptions options = zelvik();
  options.background = true;
  options.outputStopsInBackground = c.outputStops;
  TerminalRun run(dir.path(), options);
  EXPECT_EQ(run.exitStatus(), c.completeRun ? 0 : 53) << "stopped or waiting: " << run.screen();
  EXPECT_EQ(run.screen(),
            c.completeRun ? kPlainBanner : kPlainBanner + kMissingConfig + missingConfigDetail());
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(Jobs, Background,
                         ::testing::Values(BackgroundCase{"a_failed_run", false, false},
                                           BackgroundCase{"a_failed_run_TOSTOP", false, true},
                                           BackgroundCase{"a_complete_run", true, false},
                                           BackgroundCase{"a_complete_run_TOSTOP", true, true}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& c) { return c.param.name; });

// --- Started with standard input, output or error closed -----------------------

// The files of the run never get the number of a standard descriptor that was
// closed at the start: the null device has taken it, so that nothing the run
// shows or says can land in one of its files.
TEST(ClosedAtTheStart, StandardDescriptorsAreNeverTheRunsFiles) {
  REQUIRE_STRACE();
  for (const char* closed : {"0", "1", "2", "0 1 2"}) {
    RunDirectory dir;
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", exampleUsers());
    const TracedRun run = traceOpens(dir.path(), {ZELVIK_PROGRAM}, closed);
    EXPECT_EQ(run.status, 0) << closed;
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << closed;
    int files = 0;
    for (const TracedOpen& open : run.opened) {
      // The run's own files are named from the board's directory, by their
      // names or by the names the system resolved them to; the loader's and
      // the null device from the root.
      if (open.name.starts_with("/") && !open.name.starts_with(dir.path().string() + "/")) continue;
      ++files;
      EXPECT_GT(open.descriptor, 2) << open.name << " with " << closed << " closed";
    }
    EXPECT_GE(files, 3) << closed << ": the run's files were not seen opened";
  }
}

}  // namespace
