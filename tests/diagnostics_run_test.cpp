// What a sysop is told beside the report: one line on standard error that
// names the file and the reason, and the answers to --help and --version.
// Standard output keeps its bytes exactly either way.
#include <gtest/gtest.h>

#include "remedy_lines.h"
#include "run_helper.h"

namespace {

// Stands in a detail for the system's own words, and for the run's
// directory from the root.
const std::string kNoFile = "{no file}";
const std::string kNoPath = "{no path}";
const std::string kRunDirectory = "{directory}";

struct DetailCase {
  const char* what;
  void (*board)(const RunDirectory&);  // from an empty directory
  std::string message;
  std::string offset;
  std::string detail;         // the line, without "zelvik: " and the LF
  std::string windowsDetail;  // where the name differs on Windows (its separators)
  std::string remedy;         // the line after it, what to do
};

std::string withSystemWords(std::string detail, const RunDirectory& dir) {
  for (const auto& [mark, words] : {std::pair{kNoFile, systemReasonNoFile()},
                                    {kNoPath, systemReasonNoPath()},
                                    {kRunDirectory, fs::canonical(dir.path()).string()}}) {
    if (const auto at = detail.find(mark); at != std::string::npos) detail.replace(at, mark.size(), words);
  }
  return detail;
}

class DetailLine : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailLine, NamesTheFileAndTheReason) {
  const DetailCase& c = GetParam();
  RunDirectory dir;
  c.board(dir);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
  const std::string& detail = kHost.drives && !c.windowsDetail.empty() ? c.windowsDetail : c.detail;
  EXPECT_EQ(run.errors, "zelvik: " + withSystemWords(detail, dir) + "\n" + c.remedy) << c.what;
}

void users(const RunDirectory& d, const std::string& prefix, const std::string& bytes) {
  writeFile(d / "ZELVIK.CFG", config(prefix, "EDIT"));
  writeFile(d / (prefix + "USERS.DAT"), bytes);
}

const DetailCase kDetails[] = {
    {"no configuration", [](const RunDirectory&) {}, "File not found", "0041", "ZELVIK.CFG: " + kNoFile, "",
     remedy::kNoConfiguration},
    {"the configuration is a directory",
     [](const RunDirectory& d) { fs::create_directory(d / "ZELVIK.CFG"); }, "Path/File access error", "0041",
     "ZELVIK.CFG: Is a directory", "", remedy::kUnreadableConfiguration},
    {"LF line ends", [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", "Board\ndata/\nEDIT\n"); },
     "Input past end of file", "0067",
     "ZELVIK.CFG: line 2 is missing (a line ends with CR LF or CR, not LF alone)", "",
     remedy::kConfigurationLines},
    {"an empty configuration", [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", ""); },
     "Input past end of file", "0067",
     "ZELVIK.CFG: line 1 is missing (a line ends with CR LF or CR, not LF alone)", "",
     remedy::kConfigurationLines},
    {"a line too long",
     [](const RunDirectory& d) {
       writeFile(d / "ZELVIK.CFG", "Board\r\n" + std::string(40000, 'x') + "\r\n");
     },
     "Out of string space", "0067", "ZELVIK.CFG: line 2 is longer than 32,767 bytes", "",
     remedy::kNotTheConfiguration},
    // The slash forgotten at the end of line 2: a new, empty file beside the
    // directory meant.
    {"a prefix without its slash",
     [](const RunDirectory& d) {
       fs::create_directory(d / "data");
       writeFile(d / "data" / "USERS.DAT", userFile({1, 2}));
       writeFile(d / "ZELVIK.CFG", config("data", "EDIT"));
     },
     "Overflow", "0152",
     "dataUSERS.DAT: no user records (0 bytes): it was missing, so Zelvik made it empty as " + kRunDirectory +
         "/dataUSERS.DAT",
     "dataUSERS.DAT: no user records (0 bytes): it was missing, so Zelvik made it empty as " + kRunDirectory +
         "\\dataUSERS.DAT",
     remedy::kNoUsers},
    {"a user file shorter than a record", [](const RunDirectory& d) { users(d, "", std::string(1023, 'u')); },
     "Overflow", "0152", "USERS.DAT: no user records (1,023 bytes)", "", remedy::kNoUsers},
    {"no counted editor",
     [](const RunDirectory& d) {
       fs::create_directory(d / "data");
       users(d, "data/", userFile({3, -1}));
     },
     "Overflow", "017D", "data/USERS.DAT: holds no record with editor 0, 1 or 2",
     "data\\USERS.DAT: holds no record with editor 0, 1 or 2", remedy::kNoUsers},
    // A missing directory is named as the directory, whatever lies under it.
    {"a user file in a missing directory",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("gone/", "EDIT")); }, "Path not found",
     "00C8", "gone: the user file's directory is missing", "", remedy::kUserFileDirectory},
    {"a user file two missing directories down",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("gone/deeper\\", "EDIT")); },
     "Path not found", "00C8", "gone/deeper: the user file's directory is missing",
     "gone\\deeper: the user file's directory is missing", remedy::kUserFileDirectory},
    // A directory that is there but is no directory keeps the system's words.
    {"a user file under a file",
     [](const RunDirectory& d) {
       writeFile(d / "FILE", "");
       writeFile(d / "ZELVIK.CFG", config("FILE/", "EDIT"));
     },
     "Path not found", "00C8", "FILE/USERS.DAT: Not a directory", "FILE\\USERS.DAT: " + kNoPath,
     remedy::kUserFileDirectory},
    {"a forbidden character",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("a|b/", "EDIT")); }, "Bad file name",
     "00B2", "a|b/USERS.DAT: \"|\" is a character no file name may hold", "", remedy::kUserFileName},
    // The name's control bytes are shown, so that the line stays one line of
    // text that carries nothing for the terminal or the mail to act on.
    {"a TAB in line 2", [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("a\tb/", "EDIT")); },
     "Bad file name", "00B2", "a\\tb/USERS.DAT: holds a control character, code 9", "",
     remedy::kUserFileName},
    {"an ESC sequence in line 2",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", config("a\x1b[31mb/", "EDIT")); },
     "Bad file name", "00B2", "a\\x1B[31mb/USERS.DAT: holds a control character, code 27", "",
     remedy::kUserFileName},
    {"a VT in line 3",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", config("", "ED\vIT"));
     },
     "Bad file name", "01A4", "ED\\x0BIT.BBS: holds a control character, code 11", "", remedy::kBulletinName},
    // A line that ends with LF alone runs on into the next one.
    {"an LF in line 2",
     [](const RunDirectory& d) { writeFile(d / "ZELVIK.CFG", "Board\r\nda\nta/\r\nEDIT\r\n"); },
     "Bad file name", "00B2",
     "da\\nta/USERS.DAT: holds a control character, code 10 (a line of ZELVIK.CFG ends with CR LF or CR, "
     "not LF alone)",
     "", remedy::kUserFileName},
    {"line 3 ended by LF alone",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", "Board\r\n\r\nEDIT\n");
     },
     "Bad file name", "01A4",
     "EDIT\\n.BBS: holds a control character, code 10 (a line of ZELVIK.CFG ends with CR LF or CR, not LF "
     "alone)",
     "", remedy::kBulletinName},
    // Bytes that the name rules let through are shown as text only where
    // they are text: DEL and a byte that is no UTF-8 character are not.
    {"DEL and a stray byte in a missing directory",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", config("", "go\x7Fne\x9B/EDIT"));
     },
     "Path not found", "01BA", "go\\x7Fne\\x9B: the bulletin's directory is missing", "",
     remedy::kBulletinDirectory},
    {"a UTF-8 C1 control in a missing directory",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", config("", "g\xC2\x9B\xC3\xB6ne/EDIT"));
     },
     "Path not found", "01BA", "g\\xC2\\x9B\xC3\xB6ne: the bulletin's directory is missing", "",
     remedy::kBulletinDirectory},
    {"a name too long",
     [](const RunDirectory& d) {
       writeFile(d / "ZELVIK.CFG", config("/" + std::string(130, 'd') + "/", "EDIT"));
     },
     "Bad file name", "00B2",
     "/" + std::string(130, 'd') +
         "/USERS.DAT: is too long: a name may have 129 characters with the current directory in front",
     "", remedy::kUserFileName},
    {"a bulletin that is the user file",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       fs::create_hard_link(d / "USERS.DAT", d / "EDIT.BBS");
     },
     "Path/File access error", "01BA", "EDIT.BBS: is the same file as USERS.DAT", "",
     remedy::kUnwritableBulletin},
    {"a bulletin marked read-only",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "EDIT.BBS", "old");
       fs::permissions(d / "EDIT.BBS",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     "Path/File access error", "01BA", "EDIT.BBS: Marked read-only, for every user", "",
     remedy::kUnwritableBulletin},
    {"a bulletin in a missing directory",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", config("", "gone/EDIT"));
     },
     "Path not found", "01BA", "gone: the bulletin's directory is missing", "", remedy::kBulletinDirectory},
    {"a bulletin in a missing directory named from the root",
     [](const RunDirectory& d) {
       users(d, "", userFile({1}));
       writeFile(d / "ZELVIK.CFG", config("", (fs::canonical(d.path()) / "gen" / "EDITORS").string()));
     },
     "Path not found", "01BA", kRunDirectory + "/gen: the bulletin's directory is missing",
     kRunDirectory + "\\gen: the bulletin's directory is missing", remedy::kBulletinDirectory},
};

INSTANTIATE_TEST_SUITE_P(Failures, DetailLine, ::testing::ValuesIn(kDetails));

TEST(DetailLine, TellsTheDriveOnAHostWithoutDrives) {
  if (kHost.drives) GTEST_SKIP() << "this host has drives";
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("C:", "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Device unavailable", "00B2"));
  EXPECT_EQ(run.errors, "zelvik: C:USERS.DAT: starts with a drive letter, and this system has no drives\n" +
                            remedy::kDeviceUnavailable);
}

TEST(DetailLine, IsNotWrittenAfterACompleteRun) {
  RunDirectory dir;
  users(dir, "", userFile({0, 1, 2}));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
}

// --- Options --------------------------------------------------------------------

struct OptionCase {
  std::string option;
  std::string firstLine;
};

TEST(Options, HelpAndVersionAnswerWithoutARun) {
  const OptionCase kOptions[] = {
      {"-h", "Usage: zelvik\n"},
      {"--help", "Usage: zelvik\n"},
      {"-V", "zelvik 1.0.3\n"},
      {"--version", "zelvik 1.0.3\n"},
  };
  for (const OptionCase& c : kOptions) {
    RunDirectory dir;
    const RunResult run = runZelvik(dir.path(), {{c.option}});
    EXPECT_EQ(run.status, 0) << c.option;
    EXPECT_EQ(run.output.substr(0, c.firstLine.size()), c.firstLine) << c.option;
    EXPECT_EQ(run.output.find('\r'), std::string::npos) << c.option << ": no banner, no report";
    EXPECT_EQ(run.errors, "") << c.option;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.option << ": a file was made";
  }
}

// The GNU form: the version, then what the build fixed, the copyright and the
// licence, whose terms are installed with the documentation.
TEST(Options, VersionNamesTheFooterTheBulletinsCarryAndTheLicence) {
  RunDirectory dir;
  const RunResult run = runZelvik(dir.path(), {{"--version"}});
  EXPECT_EQ(run.output,
            "zelvik 1.0.3\n"
            "Bulletin footer: " ZELVIK_BOARD_NAME ", " ZELVIK_BOARD_PHONE
            " (name built in, telephone built in)\n"
            "Copyright (C) 2026 The Zelvik developers\n"
            "License MIT: the terms are in " ZELVIK_DOCUMENTATION_DIRECTORY
            "/copyright.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST(Options, HelpSaysWhatItReadsAndWritesAndWhereToReadMore) {
  RunDirectory dir;
  const std::string help = runZelvik(dir.path(), {{"--help"}}).output;
  for (const char* part : {"ZELVIK.CFG", "USERS.DAT", ".BBS"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(help.ends_with("\n\nMore in " ZELVIK_MORE_READING ".\n")) << help;
}

// Anything else is one of the arguments a board's event line may pass, and
// changes nothing: with another beside it, an option is one of them.
TEST(Options, AreOptionsOnlyAlone) {
  RunDirectory dir;
  users(dir, "", userFile({0, 1, 2}));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help", "x"}, {"-v"}, {"/?"}, {"--versions"}, {"-V", "-V"}}) {
    fs::remove(dir / "EDIT.BBS");
    const RunResult run = runZelvik(dir.path(), {arguments});
    EXPECT_EQ(run.output, bannerText()) << arguments.front();
    EXPECT_EQ(run.status, 0) << arguments.front();
    EXPECT_TRUE(fs::exists(dir / "EDIT.BBS")) << arguments.front();
  }
}

}  // namespace
