// zelvik.exe as a scheduled task runs it whether its account is logged on or
// not: with a console, but on a window station that no one sees.  Through
// Wine on a terminal, so that the console is a real one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_helper.h"
#include "terminal_run.h"

namespace {

TerminalOptions unseen() {
  ::setenv("WINEDEBUG", "-all", 1);
  TerminalOptions options;
  options.command = {"wine", ZELVIK_UNSEEN_STATION, ZELVIK_WINDOWS_PROGRAM};
  return options;
}

const std::string kReport = "File not found in module ZELVIK10 at address 0E4B:0041";
const std::string kPrompt = "Hit any key to return to system";

TEST(UnseenConsole, EndsAFailedRunWithItsStatusWithoutWaitingForAKey) {
  RunDirectory dir;
  TerminalRun run(dir.path(), unseen());
  EXPECT_EQ(run.exitStatus(), 53) << "the run waited for a key nobody can press";
  EXPECT_NE(run.screen().find(kReport), std::string::npos) << run.screen();
  EXPECT_EQ(run.screen().find(kPrompt), std::string::npos) << run.screen();
}

TEST(UnseenConsole, WritesTheBulletinAndEndsWithStatusZero) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDITORS"));
  writeFile(dir / "USERS.DAT", exampleUsers());
  TerminalRun run(dir.path(), unseen());
  EXPECT_EQ(run.exitStatus(), 0);
  EXPECT_EQ(readFile(dir / "EDITORS.BBS"), exampleBulletin());
}

}  // namespace
