// The frame of every run: the banner, the failure report and the exit status,
// with standard output redirected the way a scheduler runs Zelvik.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

TEST(RunFrame, WritesTheBannerAndTheReportIntoARedirectedFileWithoutColour) {
  RunDirectory dir;
  const fs::path outputFile = dir / "run.log";
  const RunResult failed = runZelvikWithOutputTo(dir.path(), outputFile);
  EXPECT_EQ(failed.status, 53);
  EXPECT_EQ(readFile(outputFile), failureOutput("File not found", "0041"));

  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({2}));
  // The first run found neither a configuration nor a user file and ended with status 53. This one
  // writes to the same run.log, which must then hold the banner alone, so the earlier report has
  // to be replaced, not appended to.
  const RunResult complete = runZelvikWithOutputTo(dir.path(), outputFile);
  EXPECT_EQ(complete.status, 0);
  EXPECT_EQ(complete.errors, "");
  EXPECT_EQ(readFile(outputFile), bannerText());
}

TEST(RunFrame, IgnoresItsArguments) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({0}));
  const RunResult plain = runZelvik(dir.path());
  const std::string bulletin = readFile(dir / "EDIT.BBS");
  // Without this removal the bulletin of the plain run would still be there, and the last
  // comparison would pass even if the second run wrote nothing.
  fs::remove(dir / "EDIT.BBS");
  const RunResult withArguments = runZelvik(dir.path(), {{"--help", "/?", "ZELVIK.CFG", "-v"}});
  EXPECT_EQ(plain.output, bannerText());
  EXPECT_EQ(plain.errors, "");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(withArguments.output, plain.output);
  EXPECT_EQ(withArguments.errors, "");
  EXPECT_EQ(withArguments.status, 0);
  EXPECT_EQ(readFile(dir / "EDIT.BBS"), bulletin);
}

TEST(RunFrame, ExitsWithTheNumberOfTheErrorThatEndedTheRun) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  // The user file exists but holds no records, so the run ends with Overflow and status 6, not
  // with the File not found and status 53 of an absent file.
  writeFile(dir / "USERS.DAT", "");
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Overflow", "0152"));
  EXPECT_EQ(run.status, 6);
}

}  // namespace
