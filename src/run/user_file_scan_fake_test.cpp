// The user-file scan against faults only the in-memory host gives on demand:
// a file that the board cuts short while the scan runs, and refused reads.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "host/host_files_fake.h"
#include "input/user_file.h"
#include "raised_error.h"
#include "run/run_sequence.h"
#include "user_records.h"

namespace {

using host::FileError;
namespace fake = host::fake;

std::string usersOf(const std::vector<std::int16_t>& editorPreferences) {
  return userFile(editorPreferences, '\x55');
}

// The counts are those of one state of the file: cut during the scan, it is
// scanned again from its new length.
TEST(UserFileFake, AFileCutDuringTheScanIsCountedAsItIsAfterTheCut) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> values;
    std::size_t afterRead;  // the file is cut after this record is read
    std::size_t length;     // to this many bytes
    float records;
    std::array<float, 3> counts;
  };
  const Case kCases[] = {
      {"cut between records 2 and 3", {1, 2, 2, 1, 2}, 2, 2048, 2, {0, 1, 1}},
      {"cut in record 3", {1, 2, 2, 1, 2}, 2, 2048 + 500, 2, {0, 1, 1}},
      {"cut to nothing after record 1", {1, 2, 2, 1, 2}, 1, 0, 0, {0, 0, 0}},
  };
  for (const Case& c : kCases) {
    fake::reset();
    fake::putFile(kUserFileName, usersOf(c.values));
    fake::shrinkAfterRead(c.afterRead, c.length);
    EditorTally tally;
    scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
    EXPECT_EQ(tally.recordCount, c.records) << c.what;
    EXPECT_EQ(tally.count, c.counts) << c.what;
    EXPECT_EQ(fake::fileBytes(kUserFileName)->size(), c.length) << c.what << ": the scan wrote to the file";
  }
}

TEST(UserFileFake, AFileThatKeepsShrinkingEndsTheScanPastItsEnd) {
  fake::reset();
  fake::putFile(kUserFileName, usersOf(std::vector<std::int16_t>(100, 1)));
  fake::shrinkEveryRead(kUserRecordSize);
  EditorTally tally;
  const std::optional<RunTimeError> error = raisedBy([&] {
    scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
  });
  ASSERT_TRUE(error) << "a file that kept shrinking was counted";
  EXPECT_EQ(error->errorNumber, ErrorNumber::inputPastEndOfFile);
  EXPECT_EQ(error->location, Location::readUserRecord);
}

TEST(UserFileFake, ARefusedRecordReadEndsTheScanAtThatRead) {
  const FailureBecomes kCases[] = {
      {FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileError::sharingViolation, ErrorNumber::permissionDenied},
      {FileError::deviceIo, ErrorNumber::deviceIoError},
      {FileError::other, ErrorNumber::pathFileAccessError},
  };
  for (const auto& c : kCases) {
    fake::reset();
    const std::string users = usersOf({0, 1, 2, 2});
    fake::putFile(kUserFileName, users);
    fake::failReadsFrom(3, c.error);
    EditorTally tally;
    const std::optional<RunTimeError> error = raisedBy([&] {
      scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
    });
    ASSERT_TRUE(error) << "the scan went on after a refused read";
    EXPECT_EQ(error->errorNumber, c.expected);
    EXPECT_EQ(error->location, Location::readUserRecord);
    EXPECT_EQ(tally.count, (std::array<float, 3>{1, 1, 0})) << "records 1 and 2 only";
    EXPECT_EQ(fake::fileBytes(kUserFileName), users);
  }
}

}  // namespace
