/*
 * Pins the exact bytes of failureDetail for a table of errors, one row for each form the line can
 * take, and the comma grouping of groupedDigits. Nothing is read from a disk or staged: each row
 * builds its error by hand.
 */
#include "failure/failure_detail.h"

#include <gtest/gtest.h>

namespace {

TEST(FailureDetail, IsMadeFromTheErrorAlone) {
  struct Row {
    const char* what;
    RunTimeError error;
    const char* line;
  };
  // A backslash is printable and is not doubled, so a backslash before an LF comes out as two
  // backslashes and an n. C2 9B encodes a control, so its bytes are escaped one by one, while C3
  // A9 passes whole.
  const Row kRows[] = {
      {"the system's words",
       {ErrorNumber::pathNotFound, Location::openUserFile, FileRole::userFile, "BBS/USERS.DAT",
        "No such file or directory"},
       "zelvik: BBS/USERS.DAT: No such file or directory\n"},
      {"no reason: the error's message",
       {ErrorNumber::diskFull, Location::writeBulletinBlock, FileRole::bulletin, "EDIT.BBS", ""},
       "zelvik: EDIT.BBS: Disk full\n"},
      {"bytes a terminal would act on",
       {ErrorNumber::badFileName, Location::nameBulletin, FileRole::bulletin,
        "A\t\r\x1B[2J\xC2\x9B\xFF\xC3\xA9.BBS", "holds \x07"},
       "zelvik: A\\t\\r\\x1B[2J\\xC2\\x9B\\xFF\xC3\xA9.BBS: holds \\x07\n"},
      {"a name that ran on past an LF",
       {ErrorNumber::badFileName, Location::nameUserFile, FileRole::userFile, "BBS\\\nEDIT\\USERS.DAT",
        "holds a control character, code 10"},
       "zelvik: BBS\\\\nEDIT\\USERS.DAT: holds a control character, code 10 (a line of ZELVIK.CFG ends with "
       "CR LF or "
       "CR, not LF alone)\n"},
      {"no file: out of memory",
       {ErrorNumber::outOfMemory, Location::outOfMemory},
       "zelvik: the system has no memory left for the run\n"},
  };
  for (const Row& row : kRows) EXPECT_EQ(failureDetail(row.error), row.line) << row.what;
}

TEST(GroupedDigits, PutsACommaBetweenEachThreeDigits) {
  EXPECT_EQ(groupedDigits(0), "0");
  EXPECT_EQ(groupedDigits(999), "999");
  EXPECT_EQ(groupedDigits(1000), "1,000");
  EXPECT_EQ(groupedDigits(2097151), "2,097,151");
  // The largest 64-bit value: 20 digits, so the leading group has two.
  EXPECT_EQ(groupedDigits(18446744073709551615U), "18,446,744,073,709,551,615");
}

}  // namespace
