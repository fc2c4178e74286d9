// ZELVIK.CFG as the sysop writes it.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

// One row is one whole run: the bytes of ZELVIK.CFG and the end they must lead to.
struct ConfigCase {
  const char* what;
  std::string bytes;
  std::string message;  // empty: the run completes
  // Read only when message is set, so rows that complete leave it empty.
  std::string offset;
  int status;
};

class ConfigRun : public ::testing::TestWithParam<ConfigCase> {};

// The same user file serves each case, so only the bytes of ZELVIK.CFG can change the outcome.
TEST_P(ConfigRun, EndsAsTheFileSays) {
  const ConfigCase& c = GetParam();
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", c.bytes);
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  writeFile(dir / "OLD.BBS", "old bulletin");
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.status, c.status) << c.what;
  if (c.message.empty()) {
    EXPECT_EQ(run.output, bannerText()) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
    EXPECT_EQ(readFile(dir / "EDIT.BBS").size(), 926u) << c.what;
  } else {
    EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
    // A configuration error must end the run before the bulletin is created, not leave an empty
    // one behind.
    EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << c.what;
  }
  // No case names OLD, so this bulletin must survive both outcomes.
  EXPECT_EQ(readFile(dir / "OLD.BBS"), "old bulletin") << c.what;
}

const ConfigCase kCases[] = {
    {"CR LF line ends", "Board\r\n\r\nEDIT\r\n", "", "", 0},
    {"lone CR line ends, more lines after line 3", "Board\r\rEDIT\rmore\rlines\r", "", "", 0},
    {"line 3 without a line end", "Board\r\n\r\nEDIT", "", "", 0},
    {"Ctrl-Z after line 3", "Board\r\n\r\nEDIT\r\n\x1A", "", "", 0},
    {"LF line ends make one line", "Board\n\nEDIT\n", "Input past end of file", "0067", 62},
    {"two lines", "Board\r\n\r\n", "Input past end of file", "0067", 62},
    {"an empty file", "", "Input past end of file", "0067", 62},
    {"a line of 32,768 bytes", std::string(32768, 'x') + "\r\n\r\nEDIT\r\n", "Out of string space", "0067",
     14},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigRun, ::testing::ValuesIn(kCases));

// Two decoys, one in lower case and one in a subdirectory, would each get the run past offset 0041
// if it were opened.
TEST(ConfigRunFailures, LooksOnlyInTheCurrentDirectoryUnderItsExactName) {
  if (!kHost.caseSensitiveNames) GTEST_SKIP() << "names on this host ignore case: zelvik.cfg is ZELVIK.CFG";
  RunDirectory dir;
  writeFile(dir / "zelvik.cfg", config("", "EDIT"));
  fs::create_directory(dir / "sub");
  writeFile(dir / "sub" / "ZELVIK.CFG", config("", "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("File not found", "0041"));
  EXPECT_EQ(run.status, 53);
}

TEST(ConfigRunFailures, KeepsBlanksInTheSettings) {
  if (!kHost.blankEndedNames)
    GTEST_SKIP() << "no directory here can be named \"data \": the host drops the blank";
  RunDirectory dir;
  fs::create_directory(dir / "data ");
  writeFile(dir / "ZELVIK.CFG", config("data /", "EDIT "));
  // The prefix is joined as written: "data /" gives "data /USERS.DAT", while a trimmed "data/"
  // would name a missing directory.
  writeFile(dir / "data " / "USERS.DAT", userFile({1}));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(dir / "EDIT .BBS"));
}

}  // namespace
