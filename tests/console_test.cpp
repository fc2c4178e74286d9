// Zelvik at an interactive console: a pseudo-terminal stands in for the
// sysop's screen and keyboard.  The Windows program's console under Wine is
// tested by wine/console_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "run_helper.h"
#include "terminal_run.h"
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

std::string missingConfigDetail() { return "zelvik: ZELVIK.CFG: " + systemReasonNoFile() + "\n"; }

TerminalOptions zelvik(bool inputFromNull = false) {
  TerminalOptions options;
  options.command = {ZELVIK_PROGRAM};
  options.inputFromNull = inputFromNull;
  return options;
}

TEST(Console, ShowsTheBannerInColourOnAClearedScreenAndAsksForNothingAfterACompleteRun) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  TerminalRun run(dir.path(), zelvik());
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(run.screen(), kBanner + kReset);
}

TEST(Console, AsksForAKeyAfterAFailureIgnoringKeysTypedBeforeThePrompt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  run.type("early");
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_TRUE(run.keepsRunningFor(1500)) << "keys typed before the prompt ended the wait";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  EXPECT_EQ(run.screenWithoutEcho("early"),
            kBanner + kMissingConfig + kPrompt + "\r\n" + kReset + missingConfigDetail());
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
  EXPECT_EQ(run.inputLeft(), "") << "keys typed before the prompt were left for the shell";
}

TEST(Console, TakesCtrlCAsTheKeyAndIsNotInterruptedByIt) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  ::kill(-run.pid(), SIGINT);
  ::kill(-run.pid(), SIGQUIT);
  EXPECT_TRUE(run.keepsRunningFor(200)) << "a break signal ended the run";
  EXPECT_EQ(run.typeUntilAnswered("\x03"), 53);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

TEST(Console, TakesTheWholeOfAKeyThatSendsSeveralBytes) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_EQ(run.typeUntilAnswered("\x1b[A"), 53);
  EXPECT_EQ(run.inputLeft(), "") << "part of the arrow key was left for the shell";
}

TEST(Console, DoesNotWaitWhenStandardInputIsNotTheKeyboard) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik(true));
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kReset + missingConfigDetail());
}

// On the screen of the report the detail line comes last, once the key has
// been pressed and the terminal is as it was; the screen up to the key is as
// without it.
TEST(Console, ShowsTheDetailLineAfterTheKeyOnceTheTerminalIsBack) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  EXPECT_TRUE(run.keepsRunningFor(700));
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kPrompt) << "something more before the key";
  EXPECT_EQ(run.typeUntilAnswered("k"), 53);
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kPrompt + "\r\n" + kReset + missingConfigDetail());
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
}

// The detail line goes where standard error goes; on another file than the
// screen, at once.
TEST(Console, WritesTheDetailLineWhenStandardErrorIsNotTheScreen) {
  RunDirectory dir;
  const fs::path errors = dir.path().parent_path() / (dir.path().filename().string() + ".errors");
  TerminalOptions options = zelvik(true);
  options.errorsTo = errors;
  TerminalRun run(dir.path(), options);
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kReset);
  EXPECT_EQ(readFile(errors), "zelvik: ZELVIK.CFG: " + systemReasonNoFile() + "\n");
  fs::remove(errors);
}

// --- A console that is given back --------------------------------------------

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
  EXPECT_TRUE(run.keepsRunningFor(300)) << "the hangup ended the run";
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
  EXPECT_TRUE(run.keepsRunningFor(200));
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
  EXPECT_TRUE(run.keepsRunningFor(200));
  ::kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.endSignal(), SIGTERM) << "the run hung on the held terminal";
  ::close(writer);
}

// Keys that keep coming after the key (auto-repeat, a noisy line) are taken
// as the rest of it only for a while: the run ends all the same.
TEST(Console, EndsTheWaitWhileKeysKeepComing) {
  RunDirectory dir;
  TerminalRun run(dir.path(), zelvik());
  ASSERT_TRUE(run.waitForScreen(kPrompt)) << run.screen();
  ASSERT_TRUE(run.waitForKeyboard());
  for (int typed = 0; typed < 1000 && run.running(); ++typed) {
    run.type("x");
    run.keepsRunningFor(10);
  }
  EXPECT_FALSE(run.running()) << "the wait went on as long as keys came";
  EXPECT_EQ(run.exitStatus(), 53);
  EXPECT_TRUE(sameSettings(run.settingsNow(), run.settingsBefore()));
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
  if (!straceInstalled()) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  for (const char* closed : {"0", "1", "2", "0 1 2"}) {
    RunDirectory dir;
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", exampleUsers());
    const TracedRun run = traceOpens(dir.path(), {ZELVIK_PROGRAM}, closed);
    EXPECT_EQ(run.status, 0) << closed;
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), exampleBulletin()) << closed;
    int files = 0;
    for (const TracedOpen& open : run.opened) {
      // The run's own files are named from the board's directory; the
      // loader's and the null device from the root.
      if (open.name.starts_with("/")) continue;
      ++files;
      EXPECT_GT(open.descriptor, 2) << open.name << " with " << closed << " closed";
    }
    EXPECT_GE(files, 3) << closed << ": the run's files were not seen opened";
  }
}

}  // namespace
