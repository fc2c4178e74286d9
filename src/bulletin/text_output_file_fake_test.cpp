// The output file against a host whose files live in memory, where a write
// can be made to stop at an exact byte and every host write call is seen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bulletin/text_output_file.h"
#include "failure/run_time_error.h"
#include "host/host_files_fake.h"
#include "host/replacement.h"
#include "raised_error.h"
#include "staged_calls.h"

namespace {

using host::FileError;
namespace fake = host::fake;

class TextOutputFileFake : public ::testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
};

std::string bytesOf(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

TEST_F(TextOutputFileFake, WritesWholeBlocksAndTheRestAtClose) {
  const struct {
    std::size_t written;
    std::vector<std::size_t> calls;
  } kCases[] = {
      {0, {}},  // opened and closed: nothing to write; the cut alone empties the file
      {511, {511}}, {512, {512}}, {513, {512, 1}}, {1025, {512, 512, 1}},
  };
  for (const auto& c : kCases) {
    fake::reset();
    fake::putFile("OLD.BBS", std::string(2000, 'o'));
    std::vector<std::size_t> writes;
    const auto seen = staged::writesSeen(writes);
    TextOutputFile out;
    out.open("OLD.BBS", {});
    out.write(bytesOf(c.written));
    // The last block, whole or not, waits for the close.
    const std::size_t atClose = c.written == 0 ? 0 : 1;
    EXPECT_EQ(writes.size() + atClose, c.calls.size()) << c.written;
    out.close();
    EXPECT_EQ(writes, c.calls) << c.written;
    EXPECT_EQ(fake::fileBytes("OLD.BBS"), bytesOf(c.written)) << c.written;
  }
}

TEST_F(TextOutputFileFake, KeepsTheOldFileWholeUntilTheNewOneReplacesIt) {
  fake::putFile("OLD.BBS", "old bulletin");
  TextOutputFile out;
  out.open("OLD.BBS", {});
  out.write(bytesOf(513));
  EXPECT_EQ(fake::fileBytes("OLD.BBS"), "old bulletin");
  out.close();
  EXPECT_EQ(fake::fileBytes("OLD.BBS"), bytesOf(513));
  EXPECT_EQ(fake::fileBytes(host::newFileName("OLD.BBS")), std::nullopt);
}

// Where no new file can be made beside it, the file itself is written: its
// old contents stay until the first block.
TEST_F(TextOutputFileFake, WrittenInPlaceKeepsTheOldContentsUntilTheFirstBlock) {
  fake::putFile("OLD.BBS", "old bulletin");
  const auto closed = staged::noNewFiles(FileError::accessDenied);
  TextOutputFile out;
  out.open("OLD.BBS", {});
  out.write(bytesOf(512));
  EXPECT_EQ(fake::fileBytes("OLD.BBS"), "old bulletin");
  out.write("x");
  EXPECT_EQ(fake::fileBytes("OLD.BBS"), bytesOf(512));
  out.close();
  EXPECT_EQ(fake::fileBytes(host::newFileName("OLD.BBS")), std::nullopt);
}

TEST_F(TextOutputFileFake, AddsNothingButTheLineEndOfWriteLine) {
  TextOutputFile out;
  out.open("NEW.BBS", {});
  out.write("");
  out.write(std::string("\x1A\x07\x80\xFF\0", 5));
  out.writeLine("");
  out.writeLine("end");
  out.close();
  EXPECT_EQ(fake::fileBytes("NEW.BBS"), std::string("\x1A\x07\x80\xFF\0\r\nend\r\n", 12));
}

// A new file is dropped, so the old one stays whole; a file written in place
// (where no new file can be made beside it) keeps what reached it.
TEST_F(TextOutputFileFake, StopsWithDiskFullLeavingTheOldFileWholeOrWhatReachedItInPlace) {
  enum class Way { replacingAnOldFile, makingTheFirst, inPlace };
  for (const Way way : {Way::replacingAnOldFile, Way::makingTheFirst, Way::inPlace}) {
    for (const std::size_t room : {0u, 1u, 511u, 512u, 513u, 925u}) {
      SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(way) << ", room for " << room);
      fake::reset();
      if (way != Way::makingTheFirst) fake::putFile("FULL.BBS", "old bulletin");
      std::optional<staged::ReplacedCalls> closed;
      if (way == Way::inPlace) closed.emplace(staged::noNewFiles(FileError::accessDenied));
      const auto full = staged::roomFor(room);
      TextOutputFile out;
      out.open("FULL.BBS", {});
      const std::optional<RunTimeError> error = raisedBy([&] {
        out.write(bytesOf(926));
        out.close();
      });
      ASSERT_TRUE(error) << "no failure";
      EXPECT_EQ(error->errorNumber, ErrorNumber::diskFull);
      EXPECT_EQ(error->location, Location::writeBulletinBlock);
      std::optional<std::string> kept;  // nothing when no file was there
      if (way == Way::replacingAnOldFile) kept = "old bulletin";
      if (way == Way::inPlace) kept = bytesOf(room);
      EXPECT_EQ(fake::fileBytes("FULL.BBS"), kept);
      EXPECT_EQ(fake::fileBytes(host::newFileName("FULL.BBS")), std::nullopt);
    }
  }
}

// A run-time error raised elsewhere while the bulletin is open ends the run
// through the open file: as the run unwinds, a new file is dropped and the
// old one stays whole.
TEST_F(TextOutputFileFake, DropsTheNewFileWhenTheRunFailsElsewhere) {
  for (const std::size_t written : {0u, 100u, 600u}) {
    fake::reset();
    fake::putFile("EDIT.BBS", std::string(2000, 'o'));
    const std::optional<RunTimeError> error = raisedBy([&] {
      TextOutputFile out;
      out.open("EDIT.BBS", {});
      out.write(bytesOf(written));
      raiseRunTimeError(ErrorNumber::outOfMemory, Location::outOfMemory, {});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorNumber, ErrorNumber::outOfMemory) << written;
    EXPECT_EQ(fake::fileBytes("EDIT.BBS"), std::string(2000, 'o')) << written;
    EXPECT_EQ(fake::fileBytes(host::newFileName("EDIT.BBS")), std::nullopt) << written;
  }
}

// Written in place, the file is cut and gets what the buffer held, and the
// run ends with that error, whatever the write-out meets (nothing is
// reported for it).
TEST_F(TextOutputFileFake, WrittenInPlaceWritesItsBufferOutWhenTheRunFailsElsewhere) {
  const struct {
    std::size_t written;
    std::optional<std::size_t> room;  // the disk takes no more bytes
    std::vector<std::size_t> calls;
    std::size_t kept;
  } kCases[] = {
      {0, std::nullopt, {}, 0},  // opened only: cut all the same, and nothing written
      {100, std::nullopt, {100}, 100},
      {600, std::nullopt, {512, 88}, 600},
      {100, 40, {100, 60}, 40},  // the disk takes 40 bytes, and refuses the rest
  };
  for (const auto& c : kCases) {
    fake::reset();
    fake::putFile("EDIT.BBS", std::string(2000, 'o'));
    const auto closed = staged::noNewFiles(FileError::accessDenied);
    std::optional<staged::ReplacedCalls> full;
    if (c.room) full.emplace(staged::roomFor(*c.room));
    std::vector<std::size_t> writes;
    const auto seen = staged::writesSeen(writes);
    const std::optional<RunTimeError> error = raisedBy([&] {
      TextOutputFile out;
      out.open("EDIT.BBS", {});
      out.write(bytesOf(c.written));
      raiseRunTimeError(ErrorNumber::outOfMemory, Location::outOfMemory, {});
    });
    ASSERT_TRUE(error) << c.written;
    EXPECT_EQ(error->errorNumber, ErrorNumber::outOfMemory) << c.written;
    EXPECT_EQ(error->location, Location::outOfMemory) << c.written;
    EXPECT_EQ(writes, c.calls) << c.written;
    EXPECT_EQ(fake::fileBytes("EDIT.BBS"), bytesOf(c.kept)) << c.written;
  }
}

TEST_F(TextOutputFileFake, GivesEachWriteFailureItsMessage) {
  const FailureBecomes kCases[] = {
      {FileError::sharingViolation, ErrorNumber::permissionDenied},
      {FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileError::deviceIo, ErrorNumber::deviceIoError},
      {FileError::notReady, ErrorNumber::diskNotReady},
  };
  for (const auto& c : kCases) {
    fake::reset();
    const auto refused = staged::roomFor(0, c.error);
    TextOutputFile out;
    out.open("B.BBS", {});
    out.write("x");
    const std::optional<RunTimeError> error = raisedBy([&] { out.close(); });
    ASSERT_TRUE(error) << "no failure";
    EXPECT_EQ(error->errorNumber, c.expected);
  }
}

// A file written in place whose cut before the first block fails keeps its
// old contents, and the run ends at the block's write.
TEST_F(TextOutputFileFake, WrittenInPlaceKeepsTheOldFileWhenItsCutFails) {
  fake::putFile("EDIT.BBS", "old bulletin");
  const auto closed = staged::noNewFiles(FileError::accessDenied);
  const staged::ReplacedCalls uncut(&staged::Calls::truncate, [](std::intptr_t) -> host::Done {
    return host::Failure{FileError::accessDenied};
  });
  const std::optional<RunTimeError> error = raisedBy([&] {
    TextOutputFile out;
    out.open("EDIT.BBS", {});
    out.write(bytesOf(600));
  });
  ASSERT_TRUE(error) << "the cut's failure was not reported";
  EXPECT_EQ(error->errorNumber, ErrorNumber::pathFileAccessError);
  EXPECT_EQ(error->location, Location::writeBulletinBlock);
  EXPECT_EQ(fake::fileBytes("EDIT.BBS"), "old bulletin");
}

TEST_F(TextOutputFileFake, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  fake::putFile("RO.BBS", "kept");
  fake::markReadOnly("RO.BBS");
  TextOutputFile out;
  const std::optional<RunTimeError> error = raisedBy([&] { out.open("RO.BBS", {}); });
  ASSERT_TRUE(error) << "a read-only file was opened";
  EXPECT_EQ(error->errorNumber, ErrorNumber::pathFileAccessError);
  EXPECT_EQ(error->location, Location::openBulletin);
  EXPECT_EQ(fake::fileBytes("RO.BBS"), "kept");
}

TEST_F(TextOutputFileFake, SaysWhyAMissingFileCouldNotBeCreated) {
  const FailureBecomes kCases[] = {
      {FileError::tooManyFiles, ErrorNumber::tooManyFiles},
      {FileError::diskFull, ErrorNumber::tooManyFiles},
      {FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileError::other, ErrorNumber::tooManyFiles},
  };
  for (const auto& c : kCases) {
    fake::reset();
    const auto closed = staged::noNewFiles(c.error);
    TextOutputFile out;
    const std::optional<RunTimeError> error = raisedBy([&] { out.open("NEW.BBS", {}); });
    ASSERT_TRUE(error) << "the file was created";
    EXPECT_EQ(error->errorNumber, c.expected);
    EXPECT_EQ(error->location, Location::createBulletin);
    EXPECT_EQ(fake::fileBytes("NEW.BBS"), std::nullopt);
  }
}

}  // namespace
