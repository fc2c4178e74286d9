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
host::Expected<host::File> openAtFirstGrantedLevel(const std::string& path) {
  host::Expected<host::File> opened = host::Failure{FileError::other};
  for (const host::Access access :
       {host::Access::read, host::Access::readWrite, host::Access::write, host::Access::read}) {
    opened = host::openFile(path, access);
    if (opened || !refused(opened.failure().error)) break;
  }
  return opened;
}

NamedFile named(const UserFileReader& reader) { return {FileRole::userFile, reader.name}; }

}  // namespace

UserFileReader openUserFile(const RunConfig& config) {
  const std::string name =
      checkedPath(config.userFilePrefix + kUserFileName, FileRole::userFile, Location::nameUserFile);
  const NamedFile userFile{FileRole::userFile, name};
  const FileSite opening{userFile, FileStep::open, Location::openUserFile};
  const std::string path = orRaise(host::finalName(name, true), opening);
  host::Expected<host::File> opened = openAtFirstGrantedLevel(path);
  std::string made;
  if (opened.failedWith(FileError::notFound)) {
    host::File created =
        orRaise(host::createFile(path), {userFile, FileStep::create, Location::createUserFile});
    orRaise(host::closeFile(created), {userFile, FileStep::transfer, Location::createUserFile});
    opened = openAtFirstGrantedLevel(path);
    host::Expected<std::string> where = host::absoluteName(path);
    made = where ? std::move(*where) : path;
  }

  UserFileReader reader;
  reader.file = orRaise(std::move(opened), opening);
  reader.name = name;
  reader.path = path;
  reader.made = std::move(made);
  measureUserFile(reader);
  return reader;
}

void measureUserFile(UserFileReader& reader) {
  const std::uint64_t length =
      orRaise(host::fileLength(reader.file),
              {named(reader), FileStep::transfer, Location::lengthUserFile, reader.file.isDevice()});
  reader.length = length;
  // Past the count that DOS held the length in, no number in the bulletin
  // would be right: stop before the scan instead.
  if (length > kLongestUserFile) {
    constexpr std::uint64_t kBytesPerGigabyte = 1'000'000'000;
    raiseRunTimeError(ErrorNumber::overflow, Location::openUserFile, named(reader),
                      "is " + groupedDigits(length / kBytesPerGigabyte) + " GB; Zelvik counts at most " +
                          groupedDigits(kMostUserRecords) + " records");
  }
  reader.recordCount = length / kUserRecordSize;
}

const UserRecord* readUserRecord(UserFileReader& reader, std::uint64_t k) {
  const std::size_t read =
      orRaise(host::readAt(reader.file, (k - 1) * kUserRecordSize, reader.record),
              {named(reader), FileStep::transfer, Location::readUserRecord, reader.file.isDevice()});
  if (read < reader.record.size()) return nullptr;
  return &reader.record;
}

std::int16_t editorPreference(const UserRecord& record) {
  // Little-endian whatever the host's byte order.
  const auto low = record[kEditorPreferenceOffset];
  const auto high = record[kEditorPreferenceOffset + 1];
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void closeUserFile(UserFileReader& reader) {
  orRaise(host::closeFile(reader.file), {named(reader), FileStep::transfer, Location::closeUserFile});
}
