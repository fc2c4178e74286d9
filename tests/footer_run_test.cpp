// The bulletin's footer from the environment: ZELVIK_BOARD_NAME and
// ZELVIK_BOARD_PHONE take the built-in texts' place in every bulletin and in
// --version, and a value the footer cannot hold refuses the run before it
// touches a file.
#include <gtest/gtest.h>

#include <optional>

#include "run_helper.h"

namespace {

using Value = std::optional<std::string>;  // nullopt: the variable is not set

// A run with those of the two variables that are set, and neither of the
// test's own.
RunOptions footerRun(const Value& name, const Value& phone, std::vector<std::string> arguments = {}) {
  RunOptions options{std::move(arguments)};
  options.unset = {"ZELVIK_BOARD_*"};
  if (name) options.environment.push_back("ZELVIK_BOARD_NAME=" + *name);
  if (phone) options.environment.push_back("ZELVIK_BOARD_PHONE=" + *phone);
  return options;
}

struct Board {
  RunDirectory dir;
  Board() {
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeFile(dir / "USERS.DAT", exampleUsers());
  }
};

struct FooterCase {
  const char* what;
  Value name;
  Value phone;
  std::string shownName;  // the texts the bulletin then carries, unpadded
  std::string shownPhone;
  std::string versionLine;
};

std::string builtIn(const char* sources) {
  return std::string("Bulletin footer: ") + ZELVIK_BOARD_NAME + ", " + ZELVIK_BOARD_PHONE + " (" + sources +
         ")\n";
}

TEST(FooterFromTheEnvironment, TakesTheBuiltInTextsPlaceInTheBulletinAndInVersion) {
  const FooterCase kCases[] = {
      {"neither set", std::nullopt, std::nullopt, ZELVIK_BOARD_NAME, ZELVIK_BOARD_PHONE,
       builtIn("name built in, telephone built in")},
      {"both set", "Night Owl BBS", "555-0199", "Night Owl BBS", "555-0199",
       "Bulletin footer: Night Owl BBS, 555-0199 (name from ZELVIK_BOARD_NAME, telephone from "
       "ZELVIK_BOARD_PHONE)\n"},
      {"the name alone", "The Dungeon", std::nullopt, "The Dungeon", ZELVIK_BOARD_PHONE,
       std::string("Bulletin footer: The Dungeon, ") + ZELVIK_BOARD_PHONE +
           " (name from ZELVIK_BOARD_NAME, telephone built in)\n"},
      {"the telephone alone, 13 bytes of every kind the rules allow", std::nullopt, "+1 (555) #~!9",
       ZELVIK_BOARD_NAME, "+1 (555) #~!9",
       std::string("Bulletin footer: ") + ZELVIK_BOARD_NAME +
           ", +1 (555) #~!9 (name built in, telephone from ZELVIK_BOARD_PHONE)\n"},
  };
  for (const FooterCase& c : kCases) {
    Board board;
    const RunResult run = runZelvik(board.dir.path(), footerRun(c.name, c.phone));
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(run.output, bannerText()) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
    EXPECT_EQ(readFile(board.dir / "EDIT.BBS"), exampleBulletin(c.shownName, c.shownPhone)) << c.what;
    const RunResult version = runZelvik(board.dir.path(), footerRun(c.name, c.phone, {"--version"}));
    EXPECT_EQ(version.status, 0) << c.what;
    std::string second = version.output.substr(version.output.find('\n') + 1);
    second.resize(second.find('\n') + 1);
    EXPECT_EQ(second, c.versionLine) << c.what;
  }
}

struct RefusedCase {
  const char* what;
  Value name;
  Value phone;
  std::string line;  // on standard error
};

const RefusedCase kRefused[] = {
    {"a name of 14 bytes", "Night Owl BBS!", std::nullopt,
     "zelvik: ZELVIK_BOARD_NAME: is 14 bytes long; the bulletin's footer has room for 13\n"},
    {"a telephone number of 20 bytes", std::nullopt, "+1 555 0199 ext. 42",
     "zelvik: ZELVIK_BOARD_PHONE: is 19 bytes long; the bulletin's footer has room for 13\n"},
    {"a TAB", "Night\tOwl", std::nullopt,
     "zelvik: ZELVIK_BOARD_NAME: byte 6 is 0x09; the bulletin's footer shows only printable ASCII (0x20 to "
     "0x7E)\n"},
    {"DEL", std::nullopt, "555\x7F",
     "zelvik: ZELVIK_BOARD_PHONE: byte 4 is 0x7F; the bulletin's footer shows only printable ASCII (0x20 to "
     "0x7E)\n"},
    {"a letter outside ASCII (UTF-8), short enough", "K\xC3\xB6ln BBS", std::nullopt,
     "zelvik: ZELVIK_BOARD_NAME: byte 2 is 0xC3; the bulletin's footer shows only printable ASCII (0x20 to "
     "0x7E)\n"},
    {"an escape sequence", std::nullopt, "\x1b[2J",
     "zelvik: ZELVIK_BOARD_PHONE: byte 1 is 0x1B; the bulletin's footer shows only printable ASCII (0x20 to "
     "0x7E)\n"},
    // The board takes "@" as the start of a code: a footer of "@X4F" would
    // colour the rest of the line, "@CLS@" would clear the caller's screen,
    // and boards differ on an "@" that starts no code.
    {"a colour code", "@X4FNight Owl", std::nullopt,
     "zelvik: ZELVIK_BOARD_NAME: byte 1 is \"@\", which the board takes as the start of a colour or control "
     "code\n"},
    {"an \"@\" that starts no code", std::nullopt, "555 @ 0199",
     "zelvik: ZELVIK_BOARD_PHONE: byte 5 is \"@\", which the board takes as the start of a colour or control "
     "code\n"},
    {"both wrong: the name is told, one line", "Night Owl BBS!", "\t",
     "zelvik: ZELVIK_BOARD_NAME: is 14 bytes long; the bulletin's footer has room for 13\n"},
    {"a good name beside a wrong telephone number", "Night Owl BBS", "555-0199-00000",
     "zelvik: ZELVIK_BOARD_PHONE: is 14 bytes long; the bulletin's footer has room for 13\n"},
};

// Refused at once: status 2, the one line, nothing on standard output (no
// banner, no report), and the board as it was: the old bulletin untouched,
// the missing user file not created.
TEST(FooterFromTheEnvironment, ABadValueRefusesTheRunBeforeAnyFileIsOpened) {
  for (const RefusedCase& c : kRefused) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--version"}}) {
      const std::string what = std::string(c.what) + (arguments.empty() ? "" : ", --version");
      RunDirectory dir;
      writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
      writeFile(dir / "EDIT.BBS", oldBulletin());
      backdate(dir / "EDIT.BBS");
      const Stamp before = stampOf(dir / "EDIT.BBS");
      const RunResult run = runZelvik(dir.path(), footerRun(c.name, c.phone, arguments));
      EXPECT_EQ(run.status, 2) << what;
      EXPECT_EQ(run.output, "") << what;
      EXPECT_EQ(run.errors, c.line) << what;
      EXPECT_EQ(stampOf(dir / "EDIT.BBS"), before) << what;
      EXPECT_FALSE(fs::exists(dir / "USERS.DAT")) << what << ": the user file was created";
    }
  }
}

// Help is read to find out about the variables, so it answers whatever they hold.
TEST(FooterFromTheEnvironment, HelpNamesBothVariablesAndAnswersWhateverTheyHold) {
  RunDirectory dir;
  const RunResult run = runZelvik(dir.path(), footerRun("Night Owl BBS!", std::nullopt, {"--help"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  for (const char* said : {"ZELVIK_BOARD_NAME", "ZELVIK_BOARD_PHONE", "at most 13 bytes", "status 2"})
    EXPECT_NE(run.output.find(said), std::string::npos) << said;
}

}  // namespace
