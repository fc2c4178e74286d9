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

#include "bulletin/footer.h"
#include "failure/failure_detail.h"
#include "failure/failure_report.h"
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

// The scan reads kRecordsPerBlock records at a time: the cases below put a
// fault at the first, a middle and the last record of a block, and the
// file's end inside one.
constexpr std::size_t kBlock = kRecordsPerBlock;

// Records of every editor value, and of one counted in no slot, in a
// pattern that no block repeats at the same place.
std::vector<std::int16_t> editorsOf(std::size_t records) {
  std::vector<std::int16_t> values;
  for (std::size_t k = 0; k < records; ++k) values.push_back(static_cast<std::int16_t>(k * k % 7 % 4));
  return values;
}

// How many of the first `records` values are 0, 1 and 2.
std::array<float, 3> countsOf(const std::vector<std::int16_t>& values, std::size_t records) {
  std::array<float, 3> counts{};
  for (std::size_t k = 0; k < records && k < values.size(); ++k) {
    if (values[k] >= 0 && values[k] <= 2) counts[static_cast<std::size_t>(values[k])] += 1;
  }
  return counts;
}

constexpr char kConfig[] = "board\r\n\r\nEDIT\r\n";

// The bulletin a run makes of `users`, left undisturbed.
std::string bulletinOf(const std::string& users) {
  fake::reset();
  fake::putFile("ZELVIK.CFG", kConfig);
  fake::putFile(kUserFileName, users);
  makeBulletin(builtInFooter());
  return *fake::fileBytes("EDIT.BBS");
}

// The whole records of the file are read, each once, in order, and none
// past the last whole one: a partial record at the end is never read.
TEST(UserFileBlocks, EveryWholeRecordIsReadOnceAndAPartialOneNever) {
  struct Case {
    const char* what;
    std::size_t records;
    std::size_t partBytes;  // of a partial record after them
  };
  const Case kCases[] = {
      {"no record", 0, 0},
      {"no whole record", 0, 1023},
      {"one record", 1, 0},
      {"one record and 1,023 bytes", 1, 1023},
      {"a block but one", kBlock - 1, 0},
      {"one block", kBlock, 0},
      {"one block and a partial record", kBlock, 1},
      {"one block and one record", kBlock + 1, 0},
      {"two blocks and a half, and 512 bytes", 2 * kBlock + kBlock / 2, 512},
  };
  for (const Case& c : kCases) {
    fake::reset();
    const std::vector<std::int16_t> values = editorsOf(c.records);
    const std::string users = usersOf(values) + std::string(c.partBytes, '\x02');
    fake::putFile(kUserFileName, users);
    std::vector<std::size_t> readsOf(c.records + 2);  // by record; the last stands for any past the end
    const auto counted = beforeEachRead([&](std::size_t record) {
      ++readsOf[std::min(record, readsOf.size() - 1)];
      return host::Done{};
    });
    EditorTally tally;
    scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
    EXPECT_EQ(tally.recordCount, static_cast<float>(c.records)) << c.what;
    EXPECT_EQ(tally.count, countsOf(values, c.records)) << c.what;
    std::vector<std::size_t> once(c.records + 2, 1);
    once.front() = 0;  // there is no record 0
    once.back() = 0;
    EXPECT_EQ(readsOf, once) << c.what << ": how often each record was read, from record 0";
    EXPECT_EQ(fake::fileBytes(kUserFileName), users) << c.what;
  }
}

// A read the system refuses inside a block ends the scan at the refused
// record, with every record before it counted and none after: the same
// error, report and detail line as where it is the only record read.
TEST(UserFileBlocks, ARecordRefusedInsideABlockEndsTheScanAtThatRecord) {
  constexpr std::size_t kRecords = 2 * kBlock + 10;
  const std::size_t kRefused[] = {1,          kBlock / 2, kBlock,         kBlock + 1,
                                  kBlock + 7, 2 * kBlock, 2 * kBlock + 1, kRecords};
  const std::vector<std::int16_t> values = editorsOf(kRecords);
  const std::string users = usersOf(values);
  for (const bool refusedWhole : {false, true}) {
    for (const std::size_t refused : kRefused) {
      const std::string what = "record " + std::to_string(refused) + " refused" +
                               (refusedWhole ? ", the whole read with it" : ", the bytes before it given");
      fake::reset();
      fake::putFile(kUserFileName, users);
      const auto badRecord = beforeEachRead(
          [refused](std::size_t record) -> host::Done {
            if (record == refused) return host::Failure{FileError::deviceIo};
            return {};
          },
          refusedWhole);
      EditorTally tally;
      const std::optional<RunTimeError> error = raisedBy([&] {
        scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
      });
      ASSERT_TRUE(error) << what << ": the scan went on past a refused record";
      EXPECT_EQ(error->errorNumber, ErrorNumber::deviceIoError) << what;
      EXPECT_EQ(FailureReport(*error).text(),
                "\r\nDevice I/O error in module ZELVIK10 at address 0E4B:0114\r\n")
          << what;
      EXPECT_EQ(failureDetail(*error), "zelvik: USERS.DAT: a fault the test planned\n") << what;
      EXPECT_EQ(tally.count, countsOf(values, refused - 1))
          << what << ": the records before it, and only those";
      EXPECT_EQ(fake::fileBytes(kUserFileName), users) << what;
    }
  }
}

// A file cut while a block of it is read is counted as it is after the cut,
// wherever the cut falls against the blocks: the bulletin is the one a run
// makes of the cut file.  A pack that cuts the file and then writes its
// records anew is counted as it wrote them, never from what was read of
// them before.
TEST(UserFileBlocks, AFileCutWhileABlockIsReadIsCountedAsItIsAfterTheCut) {
  constexpr std::size_t kRecords = 3 * kBlock;
  struct Case {
    const char* what;
    std::size_t atRecord;    // the cut is made as a read reaches this record
    std::size_t length;      // to this many bytes
    bool rewritten = false;  // at the next read, its records are made line-editor users
  };
  const Case kCases[] = {
      {"to the middle of the block about to be read", kBlock + 1, (kBlock + kBlock / 2) * 1024 + 300},
      {"to the middle of the block being read, behind the read", kBlock + 20, (kBlock + 10) * 1024 + 5},
      {"to the middle of the block being read, ahead of the read", kBlock + 20, (kBlock + 40) * 1024},
      {"to the middle of the block read before", kBlock + 1, (kBlock / 2) * 1024},
      {"to the end of the block being read", kBlock + 1, 2 * kBlock * 1024},
      {"to one record, as the last block is read", 2 * kBlock + 5, 1024},
      {"to nothing, at the first record", 1, 0},
      {"inside the first block, then written anew", 21, 20 * 1024, true},
      {"inside the second block, then written anew", kBlock + 21, (kBlock + 20) * 1024 + 7, true},
  };
  const std::vector<std::int16_t> values = editorsOf(kRecords);
  const std::string users = usersOf(values);
  for (const Case& c : kCases) {
    const std::size_t left = c.length / 1024;
    const std::string after =
        c.rewritten ? usersOf(std::vector<std::int16_t>(left, 1)) + std::string(c.length % 1024, 'x')
                    : users.substr(0, c.length);
    const std::array<float, 3> counts =
        c.rewritten ? std::array<float, 3>{0, static_cast<float>(left), 0} : countsOf(values, left);
    // The change, made afresh for each run.
    const auto change = [&c, &after] {
      auto step = std::make_shared<int>(0);  // 1 once cut, 2 once written anew
      return [&c, &after, step](std::size_t record) {
        if (*step == 1 && c.rewritten) {
          fake::putFile(kUserFileName, after);
          *step = 2;
        }
        if (*step == 0 && record == c.atRecord) {
          fake::cutFile(kUserFileName, c.length);
          *step = 1;
        }
        return host::Done{};
      };
    };
    fake::reset();
    fake::putFile(kUserFileName, users);
    EditorTally tally;
    {
      const auto changing = beforeEachRead(change());
      scanUserFile(RunConfig{"", "EDIT", {}, {}, {}}, tally);
    }
    EXPECT_EQ(tally.recordCount, static_cast<float>(left)) << c.what;
    EXPECT_EQ(tally.count, counts) << c.what;
    EXPECT_EQ(fake::fileBytes(kUserFileName), after) << c.what << ": the scan wrote to the file";
    if (left == 0) continue;  // no bulletin: a run of no record ends in Overflow

    const std::string expected = bulletinOf(after);
    fake::reset();
    fake::putFile("ZELVIK.CFG", kConfig);
    fake::putFile(kUserFileName, users);
    {
      const auto changing = beforeEachRead(change());
      makeBulletin(builtInFooter());
    }
    EXPECT_EQ(fake::fileBytes("EDIT.BBS"), expected) << c.what;
  }
}

}  // namespace
