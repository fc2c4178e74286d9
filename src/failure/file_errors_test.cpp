/*
 * Pins the translation of host failures into run-time error numbers by calling fileErrorNumber
 * directly, so no file is opened and nothing is raised. The first test walks a table of role, step
 * and host error with the device flag left at its default of false; the second repeats three
 * bulletin transfers with the flag set, where the expected numbers change. The tests share no
 * state and can run in either order.
 */
#include "failure/file_errors.h"

#include <gtest/gtest.h>

namespace {

using host::FileError;

TEST(FileErrorNumber, GivesEachFileItsOwnAnswer) {
  struct Row {
    FileRole role;
    FileStep step;
    FileError error;
    ErrorNumber expected;
  };
  // The answer depends on role and step as well as on the host error: FileError::other at open is
  // pathFileAccessError for the user file but tooManyFiles for the bulletin, and diskFull gives
  // tooManyFiles for a user file being created but diskFull for a bulletin transfer.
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
    // EXPECT_EQ lets the loop go on after a mismatch, and the suffix identifies the row by
    // enumerator values: 2/1/6 is userFile, create, diskFull.
    EXPECT_EQ(fileErrorNumber(row.role, row.step, row.error), row.expected)
        << static_cast<int>(row.role) << "/" << static_cast<int>(row.step) << "/"
        << static_cast<int>(row.error);
  }
}

// Without the flag, the table above expects diskNotReady, diskFull and pathFileAccessError for
// these same three inputs.
TEST(FileErrorNumber, TellsACharacterDeviceFromADisk) {
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::notReady, true),
            ErrorNumber::deviceTimeout);
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::diskFull, true),
            ErrorNumber::deviceIoError);
  EXPECT_EQ(fileErrorNumber(FileRole::bulletin, FileStep::transfer, FileError::accessDenied, true),
            ErrorNumber::deviceIoError);
}

}  // namespace
