// The user-file scan against faults only the in-memory host gives on demand:
// a file that the board cuts short while the scan runs, and refused reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "host/host_files_fake.h"
#include "input/user_file.h"
#include "raised_error.h"
#include "run/run_sequence.h"
#include "staged_calls.h"
#include "user_records.h"

namespace {

using host::FileError;
namespace fake = host::fake;
using staged::Calls;
using staged::ReplacedCalls;

// Each record a positioned read of the system reaches, by its number from
// 1, with `before` called for it before its bytes are taken: whatever number
// of records a read asks for, a cut or a refusal meets the scan at a record,
// as a board's pack or a bad sector does.  A read refused at a record gives
// the bytes before it first, as a system does that has some of them (the
// next read, from that record, is refused), or, `refusedWhole`, nothing.
ReplacedCalls beforeEachRead(std::function<host::Done(std::size_t record)> before,
                             bool refusedWhole = false) {
  return ReplacedCalls(&Calls::readSomeAt,
                       [before, refusedWhole, read = host::native::calls().readSomeAt](
                           std::intptr_t handle, std::uint64_t offset,
                           std::span<unsigned char> buffer) -> host::Expected<std::size_t> {
                         std::size_t taken = 0;
                         while (taken < buffer.size()) {
                           const std::uint64_t at = offset + taken;
                           const std::uint64_t record = at / kRecordBytes + 1;
                           if (const host::Done staged = before(record); !staged) {
                             if (taken == 0 || refusedWhole) return staged.failure();
                             break;
                           }
                           const std::size_t part = static_cast<std::size_t>(
                               std::min<std::uint64_t>(buffer.size() - taken, record * kRecordBytes - at));
                           const host::Expected<std::size_t> some =
                               read(handle, at, buffer.subspan(taken, part));
                           if (!some) return some;
                           taken += *some;
                           if (*some < part) break;
                         }
                         return taken;
                       });
}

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
    const auto cut = beforeEachRead([&c](std::size_t read) {
      if (read == c.afterRead + 1) fake::cutFile(kUserFileName, c.length);
      return host::Done{};
    });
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
  const auto shrinking = beforeEachRead([](std::size_t) {
    const std::size_t length = fake::fileBytes(kUserFileName)->size();
    fake::cutFile(kUserFileName, length - std::min(length, kUserRecordSize));
    return host::Done{};
  });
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
    const auto refused = beforeEachRead([&c](std::size_t read) -> host::Done {
      if (read >= 3) return host::Failure{c.error};
      return {};
    });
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
