// Zelvik at an interactive console: a pseudo-terminal stands in for the
// sysop's screen and keyboard.  The Windows program's console under Wine is
// tested by wine/console_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>

#include "run_helper.h"
#include "terminal_run.h"

namespace {

const std::string kClear = "\x1b[2J\x1b[H";
const std::string kBanner = kClear + "\x1b[93;40mZelvik v1.0\r\n\x1b[36;40m" +
                            "Counts the board's callers by editor and writes the bulletin\r\n";
const std::string kMissingConfig = "\r\nFile not found in module ZELVIK10 at address 0E4B:0041\r\n";
const std::string kPrompt = "\r\nHit any key to return to system";
const std::string kReset = "\x1b[0m";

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
  EXPECT_EQ(run.screenWithoutEcho("early"), kBanner + kMissingConfig + kPrompt + "\r\n" + kReset);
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
  EXPECT_EQ(run.screen(), kBanner + kMissingConfig + kReset);
}

// The detail line goes where standard error goes, unless that is the screen
// of the report (every test above: nothing but the report is shown there).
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

}  // namespace
