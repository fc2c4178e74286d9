#include "input/user_file.h"

#include <utility>

#include "names/file_names.h"

using host::FileError;

namespace {

// A file system without room refuses a write open too, where the file would
// first have to be copied to it (the upper layer of an overlay).
bool refused(FileError error) {
  return error == FileError::accessDenied || error == FileError::sharingViolation ||
         error == FileError::writeProtected || error == FileError::diskFull;
}

// The file is only ever read, so it is opened for reading first: a write
// open would copy it up an overlay, break a file server's read lease and
// tell a watcher it was written.  Where reading is refused, the board's own
// levels follow, so that a write-only file still ends where it always did.
host::OpenResult openAtFirstGrantedLevel(const std::string& path) {
  host::OpenResult opened;
  for (const host::Access access :
       {host::Access::read, host::Access::readWrite, host::Access::write, host::Access::read}) {
    opened = host::openFile(path, access);
    if (!refused(opened.error)) break;
  }
  return opened;
}

NamedFile named(const UserFileReader& reader) { return {FileRole::userFile, reader.name}; }

}  // namespace

UserFileReader openUserFile(const RunConfig& config) {
  const std::string name =
      checkedPath(config.userFilePrefix + kUserFileName, FileRole::userFile, Location::nameUserFile);
  const NamedFile userFile{FileRole::userFile, name};
  const host::Path final = host::finalName(name, true);
  if (final.error != FileError::none) {
    raiseFileError(userFile, FileStep::open, final.error, final.reason, Location::openUserFile);
  }
  const std::string& path = final.path;
  host::OpenResult opened = openAtFirstGrantedLevel(path);
  std::string made;
  if (opened.error == FileError::notFound) {
    host::OpenResult created = host::createFile(path);
    if (created.error != FileError::none) {
      raiseFileError(userFile, FileStep::create, created.error, created.reason, Location::createUserFile);
    }
    const host::Outcome closed = host::closeFile(created.file);
    if (closed != FileError::none) {
      raiseFileError(userFile, FileStep::transfer, closed.error, closed.reason, Location::createUserFile);
    }
    opened = openAtFirstGrantedLevel(path);
    host::AbsoluteName where = host::absoluteName(path);
    made = where.name.empty() ? path : std::move(where.name);
  }
  if (opened.error != FileError::none) {
    raiseFileError(userFile, FileStep::open, opened.error, opened.reason, Location::openUserFile);
  }

  UserFileReader reader;
  reader.file = std::move(opened.file);
  reader.name = name;
  reader.path = path;
  reader.made = std::move(made);
  measureUserFile(reader);
  return reader;
}

void measureUserFile(UserFileReader& reader) {
  const host::LengthResult length = host::fileLength(reader.file);
  if (length.error != FileError::none) {
    raiseFileError(named(reader), FileStep::transfer, length.error, length.reason, Location::lengthUserFile,
                   reader.file.isDevice());
  }
  reader.length = length.length;
  // Past the count that DOS held the length in, no number in the bulletin
  // would be right: stop before the scan instead.
  if (length.length > kLongestUserFile) {
    constexpr std::uint64_t kBytesPerGigabyte = 1'000'000'000;
    raiseRunTimeError(ErrorNumber::overflow, Location::openUserFile, named(reader),
                      "is " + groupedDigits(length.length / kBytesPerGigabyte) +
                          " GB; Zelvik counts at most " + groupedDigits(kMostUserRecords) + " records");
  }
  reader.recordCount = length.length / kUserRecordSize;
}

const UserRecord* readUserRecord(UserFileReader& reader, std::uint64_t k) {
  const host::ReadResult read = host::readAt(reader.file, (k - 1) * kUserRecordSize, reader.record);
  if (read.error != FileError::none) {
    raiseFileError(named(reader), FileStep::transfer, read.error, read.reason, Location::readUserRecord,
                   reader.file.isDevice());
  }
  if (read.count < reader.record.size()) return nullptr;
  return &reader.record;
}

std::int16_t editorPreference(const UserRecord& record) {
  // Little-endian whatever the host's byte order.
  const auto low = record[kEditorPreferenceOffset];
  const auto high = record[kEditorPreferenceOffset + 1];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void closeUserFile(UserFileReader& reader) {
  const host::Outcome closed = host::closeFile(reader.file);
  if (closed != FileError::none) {
    raiseFileError(named(reader), FileStep::transfer, closed.error, closed.reason, Location::closeUserFile);
  }
}
