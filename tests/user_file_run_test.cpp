// The board's user file, read the way the board leaves it.
#include <gtest/gtest.h>

#include "run_helper.h"

namespace {

struct SizeCase {
  const char* what;
  std::string bytes;
  // Six characters wide, padded on the left, in the order of the rows for preferences 0, 1 and 2.
  std::vector<std::string> counts;  // empty: the run ends with "Overflow"
};

class UserFileSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(UserFileSizes, CountWholeRecordsOnly) {
  const SizeCase& c = GetParam();
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", c.bytes);
  const RunResult run = runZelvik(dir.path());
  if (c.counts.empty()) {
    EXPECT_EQ(run.output, failureOutput("Overflow", "0152")) << c.what;
    EXPECT_EQ(run.status, 6) << c.what;
    EXPECT_FALSE(fs::exists(dir / "EDIT.BBS")) << c.what;
  } else {
    EXPECT_EQ(run.status, 0) << c.what << run.output;
    std::vector<std::string> counts;
    for (const EditorRow& row : editorRows(readFile(dir / "EDIT.BBS"))) counts.push_back(row.count);
    EXPECT_EQ(counts, c.counts) << c.what;
  }
  // Checked after both outcomes: neither counting nor failing may alter the file, not even by
  // cutting a partial record off its end.
  EXPECT_EQ(readFile(dir / "USERS.DAT"), c.bytes) << c.what << ": the user file was changed";
}

// The whole records are the size divided by 1024, rounded down: 2047 bytes give 1, while 0 and
// 1023 bytes give none and end in Overflow. Preferences other than 0, 1 and 2 add to no row. 512
// is stored as 00 02, so a reader that took only the low byte would count it as 0, and one that
// swapped the bytes would count it as 2.
const SizeCase kSizes[] = {
    {"0 bytes", "", {}},
    {"1023 bytes", userRecord(0).substr(0, 1023), {}},
    {"1024 bytes", userRecord(0), {"     1", "     0", "     0"}},
    {"2047 bytes: the partial record is not read",
     userFile({1, 2}).substr(0, 2047),
     {"     0", "     1", "     0"}},
    {"3072 bytes", userFile({0, 1, 2}), {"     1", "     1", "     1"}},
    {"FF FF, 03 00, 02 00 and 00 02", userFile({-1, 3, 2, 512}), {"     0", "     0", "     1"}},
    // The scan reads 64 records at a time.
    {"64 records and 1023 bytes: a block and a partial record",
     userFile(std::vector<std::int16_t>(64, 2)) + userRecord(1).substr(0, 1023),
     {"     0", "     0", "    64"}},
    {"65 records: a block and one record",
     userFile(std::vector<std::int16_t>(64, 0)) + userRecord(1),
     {"    64", "     1", "     0"}},
    {"129 records and 5 bytes",
     userFile(std::vector<std::int16_t>(128, 1)) + userRecord(2) + "\x01\x01\x01\x01\x01",
     {"     0", "   128", "     1"}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, UserFileSizes, ::testing::ValuesIn(kSizes));

// The filler makes a misplaced read show. Bytes 424 and 425 hold 01 00 and the rest hold 02, so a
// 16-bit read one byte early gives 0x0102, one byte late 0x0200, and further off 0x0202; none of
// these belongs to a row.
TEST(UserFileRun, ReadsOnlyTheFieldAtOffset424) {
  RunDirectory dir;
  const std::string record = userRecord(1, '\x02');
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", record);
  ASSERT_EQ(runZelvik(dir.path()).status, 0);
  const std::vector<EditorRow> rows = editorRows(readFile(dir / "EDIT.BBS"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].count, "     1");
  EXPECT_EQ(rows[1].percent, " 100.00");
}

// The first run creates USERS.DAT with 0 bytes and the second finds it there; with no record to
// count, both must end alike. The directory is made beforehand because a missing one is a
// different failure, "Path not found".
TEST(UserFileRun, CreatesAMissingFileEmptyAndFailsTheSameWayTwice) {
  RunDirectory dir;
  fs::create_directory(dir / "board");
  writeFile(dir / "ZELVIK.CFG", config("board\\", "EDIT"));
  for (int run = 0; run < 2; ++run) {
    const RunResult result = runZelvik(dir.path());
    EXPECT_EQ(result.output, failureOutput("Overflow", "0152"));
    EXPECT_EQ(result.status, 6);
    ASSERT_TRUE(fs::exists(dir / "board" / "USERS.DAT"));
    EXPECT_EQ(fs::file_size(dir / "board" / "USERS.DAT"), 0u);
  }
}

// Without write permission, an ordinary user's open for writing is refused, so the program has to
// manage with reading alone.
TEST(UserFileRun, ReadsAReadOnlyFile) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", userFile({2, 2}));
  fs::permissions(dir / "USERS.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(editorRows(readFile(dir / "EDIT.BBS")).at(2).count, "     2");
}

struct NameCase {
  const char* what;
  std::string prefix;
  std::string message;
  std::string offset;
  int status;
};

class UserFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(UserFileNames, FailBeforeAnyFileIsTouched) {
  const NameCase& c = GetParam();
  if (kHost.drives && c.prefix.starts_with("C:")) GTEST_SKIP() << "drive C: exists on this host";
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config(c.prefix, "EDIT"));
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput(c.message, c.offset)) << c.what;
  EXPECT_EQ(run.status, c.status) << c.what;
  // The one entry allowed is ZELVIK.CFG, written above; a USERS.DAT or EDIT.BBS would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.what;
}

// The prefix is judged together with the file name that follows it: in the last case "/", 120
// letters and "/" are 122 bytes, and the 9 of USERS.DAT make 131, past the limit of 129.
const NameCase kNames[] = {
    {"a missing directory", "nowhere/", "Path not found", "00C8", 76},
    {"a missing directory, backslashes", "nowhere\\deeper\\", "Path not found", "00C8", 76},
    {"a control byte", "a\tb", "Bad file name", "00B2", 64},
    {"a vertical bar", "a|", "Bad file name", "00B2", 64},
    {"a wildcard", "*", "Bad file name", "00B2", 64},
    {"square brackets", "[x]", "Bad file name", "00B2", 64},
    {"a colon not after a drive letter", "ab:", "Bad file name", "00B2", 64},
    {"a drive without a path from the root", "C:", "Device unavailable", "00B2", 68},
    {"a drive with a path from the root", "C:\\BBS\\", "Path not found", "00B2", 76},
    {"a name longer than 129 bytes", "/" + std::string(120, 'd') + "/", "Bad file name", "00B2", 64},
};

INSTANTIATE_TEST_SUITE_P(Names, UserFileNames, ::testing::ValuesIn(kNames));

}  // namespace
