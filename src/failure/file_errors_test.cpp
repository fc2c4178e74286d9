#include "failure/file_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using host::FileError;

std::optional<ErrorNumber> nameError(const std::string& name) {
  try {
    checkedHostName(name, FileRole::bulletin, Location::nameBulletin);
    return std::nullopt;
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.location, Location::nameBulletin);
    return error.errorNumber;
  }
}

TEST(CheckedHostName, RefusesEveryForbiddenByte) {
  for (const char forbidden : std::string("\"|+,;<=>[]*?\x01\x1F\t")) {
    EXPECT_EQ(nameError(std::string("BUL") + forbidden + "X.BBS"), ErrorNumber::badFileName)
        << static_cast<int>(forbidden);
  }
}

TEST(CheckedHostName, AllowsAColonOnlyAfterALeadingDriveLetter) {
  EXPECT_EQ(nameError("AB:X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError(":X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError("1:X.BBS"), ErrorNumber::badFileName);
  EXPECT_EQ(nameError("C:X:Y.BBS"), ErrorNumber::badFileName);
}

const char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// The name written with the host's own separator.
std::string native(std::string name) {
  for (char& c : name) {
    if (c == '/') c = kSeparator;
  }
  return name;
}

TEST(CheckedHostName, TakesEitherSlashAsASeparator) {
  EXPECT_EQ(checkedHostName("BBS\\GEN\\EDIT.BBS", FileRole::bulletin, Location::nameBulletin),
            native("BBS/GEN/EDIT.BBS"));
  EXPECT_EQ(checkedHostName("/tmp\\A .BBS", FileRole::bulletin, Location::nameBulletin),
            native("/tmp/A .BBS"));
}

TEST(CheckedHostName, BoundsTheAbsoluteNameAt129Bytes) {
  // A name from the root is its own absolute name ("/" here, a drive and a
  // backslash where there are drives).
  const std::string root = std::filesystem::current_path().root_path().string();
  EXPECT_EQ(nameError(root + std::string(129 - root.size(), 'a')), std::nullopt);
  EXPECT_EQ(nameError(root + std::string(130 - root.size(), 'a')), ErrorNumber::badFileName);

  // A relative name has the current directory and a separator put in front.
  std::string current = std::filesystem::current_path().string();
  if (current.back() != kSeparator) current += kSeparator;
  if (current.size() >= 128u) GTEST_SKIP() << "the current directory alone is too long: " << current;
  EXPECT_EQ(nameError(std::string(129 - current.size(), 'a')), std::nullopt);
  EXPECT_EQ(nameError(std::string(130 - current.size(), 'a')), ErrorNumber::badFileName);
}

TEST(FileErrorNumber, GivesEachFileItsOwnAnswer) {
  struct Row {
    FileRole role;
    FileStep step;
    FileError error;
    ErrorNumber expected;
  };
  const Row kRows[] = {
      {FileRole::config, FileStep::open, FileError::notFound, ErrorNumber::fileNotFound},
      {FileRole::config, FileStep::open, FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileRole::config, FileStep::open, FileError::sharingViolation, ErrorNumber::permissionDenied},
      {FileRole::config, FileStep::open, FileError::tooManyFiles, ErrorNumber::fileNotFound},
      {FileRole::userFile, FileStep::open, FileError::pathNotFound, ErrorNumber::pathNotFound},
      {FileRole::userFile, FileStep::open, FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileRole::userFile, FileStep::open, FileError::other, ErrorNumber::pathFileAccessError},
      {FileRole::userFile, FileStep::create, FileError::diskFull, ErrorNumber::tooManyFiles},
      {FileRole::userFile, FileStep::create, FileError::other, ErrorNumber::pathFileAccessError},
      {FileRole::bulletin, FileStep::open, FileError::writeProtected, ErrorNumber::permissionDenied},
      {FileRole::bulletin, FileStep::open, FileError::other, ErrorNumber::tooManyFiles},
      {FileRole::bulletin, FileStep::create, FileError::tooManyFiles, ErrorNumber::tooManyFiles},
      {FileRole::bulletin, FileStep::create, FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileRole::bulletin, FileStep::transfer, FileError::diskFull, ErrorNumber::diskFull},
      {FileRole::bulletin, FileStep::transfer, FileError::accessDenied, ErrorNumber::pathFileAccessError},
      {FileRole::bulletin, FileStep::transfer, FileError::notReady, ErrorNumber::diskNotReady},
      {FileRole::bulletin, FileStep::transfer, FileError::unknownMedia, ErrorNumber::diskMediaError},
      {FileRole::userFile, FileStep::transfer, FileError::deviceIo, ErrorNumber::deviceIoError},
      {FileRole::userFile, FileStep::open, FileError::outOfMemory, ErrorNumber::outOfMemory},
      {FileRole::bulletin, FileStep::open, FileError::deviceUnavailable, ErrorNumber::deviceUnavailable},
      {FileRole::bulletin, FileStep::transfer, FileError::writeFault, ErrorNumber::deviceFault},
      {FileRole::bulletin, FileStep::open, FileError::outOfPaper, ErrorNumber::outOfPaper},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(fileErrorNumber(row.role, row.step, row.error), row.expected)
        << static_cast<int>(row.role) << "/" << static_cast<int>(row.step) << "/"
        << static_cast<int>(row.error);
  }
}

TEST(FileErrorNumber, TellsACharacterDeviceFromADisk) {
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::notReady, true),
            ErrorNumber::deviceTimeout);
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::diskFull, true),
            ErrorNumber::deviceIoError);
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::accessDenied, true),
            ErrorNumber::deviceIoError);
}

}  // namespace
