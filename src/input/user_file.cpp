#include "input/user_file.h"

#include <algorithm>

#include "failure/failure_detail.h"
#include "input/file_names.h"

using host::FileError;

namespace {

bool refused(FileError error) {
  return error == FileError::accessDenied || error == FileError::sharingViolation ||
         error == FileError::writeProtected;
}

// The first level of access the system grants; the file is only ever read.
host::OpenResult openAtFirstGrantedLevel(const std::string& path) {
  host::OpenResult opened;
  for (const host::Access access : {host::Access::readWrite, host::Access::write, host::Access::read}) {
    opened = host::openFile(path, access);
    if (!refused(opened.error)) break;
  }
  return opened;
}

}  // namespace

UserFileReader openUserFile(const RunConfig& config) {
  const std::string path =
      checkedHostName(config.userFilePrefix + kUserFileName, FileRole::userFile, Location::nameUserFile);
  host::OpenResult opened = openAtFirstGrantedLevel(path);
  if (opened.error == FileError::notFound) {
    host::OpenResult created = host::createFile(path);
    if (created.error != FileError::none) {
      raiseFileError(FileRole::userFile, FileStep::create, created.error, Location::createUserFile);
    }
    const FileError closed = host::closeFile(created.file);
    if (closed != FileError::none) {
      raiseFileError(FileRole::userFile, FileStep::transfer, closed, Location::createUserFile);
    }
    opened = openAtFirstGrantedLevel(path);
  }
  if (opened.error != FileError::none) {
    raiseFileError(FileRole::userFile, FileStep::open, opened.error, Location::openUserFile);
  }

  UserFileReader reader;
  reader.file = std::move(opened.file);
  const host::LengthResult length = host::fileLength(reader.file);
  if (length.error != FileError::none) {
    raiseFileError(FileRole::userFile, FileStep::transfer, length.error, Location::lengthUserFile,
                   reader.file.isDevice());
  }
  noteUserFileLength(length.length);
  // Past the count that DOS held the length in, no number in the bulletin
  // would be right: stop before the scan instead.
  if (length.length > kLongestUserFile) raiseRunTimeError(ErrorNumber::overflow, Location::openUserFile);
  reader.recordCount = length.length / kUserRecordSize;
  return reader;
}

const UserRecord& readUserRecord(UserFileReader& reader, std::uint64_t k) {
  const host::ReadResult read = host::readAt(reader.file, (k - 1) * kUserRecordSize, reader.record);
  if (read.error != FileError::none) {
    raiseFileError(FileRole::userFile, FileStep::transfer, read.error, Location::readUserRecord,
                   reader.file.isDevice());
  }
  std::fill(reader.record.begin() + static_cast<std::ptrdiff_t>(read.count), reader.record.end(), 0);
  return reader.record;
}

std::int16_t editorPreference(const UserRecord& record) {
  // Little-endian whatever the host's byte order.
  const auto low = record[kEditorPreferenceOffset];
  const auto high = record[kEditorPreferenceOffset + 1];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void closeUserFile(UserFileReader& reader) {
  const FileError closed = host::closeFile(reader.file);
  if (closed != FileError::none) {
    raiseFileError(FileRole::userFile, FileStep::transfer, closed, Location::closeUserFile);
  }
}
