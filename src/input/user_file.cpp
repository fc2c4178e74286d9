#include "input/user_file.h"

#include <algorithm>
#include <span>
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
host::Expected<host::File> openAtFirstGrantedLevel(const host::HeldName& held) {
  host::Expected<host::File> opened = host::Failure{FileError::other};
  for (const host::Access access :
       {host::Access::read, host::Access::readWrite, host::Access::write, host::Access::read}) {
    opened = host::openHeld(held, access);
    if (opened || !refused(opened.failure().error)) break;
  }
  return opened;
}

NamedFile named(const UserFileReader& reader) { return {FileRole::userFile, reader.name}; }

void forgetBlock(UserFileReader& reader) {
  reader.blockFirst = 0;
  reader.blockRecords = 0;
  reader.aloneUntil = 0;
}

// Records k to k + records - 1 into the block, in one positioned read: the
// bytes the file held there.
host::Expected<std::size_t> readRecords(UserFileReader& reader, std::uint64_t k, std::size_t records) {
  const std::span<unsigned char> bytes(reinterpret_cast<unsigned char*>(reader.block.data()),
                                       records * kUserRecordSize);
  return host::readAt(reader.file, (k - 1) * kUserRecordSize, bytes);
}

}  // namespace

UserFileReader openUserFile(const RunConfig& config) {
  const std::string name =
      checkedPath(config.userFilePrefix + kUserFileName, FileRole::userFile, Location::nameUserFile);
  const NamedFile userFile{FileRole::userFile, name};
  const FileSite opening{userFile, FileStep::open, Location::openUserFile};
  // Every open is made where the name was found: a part of it swapped since
  // the look (a link put in its place) is never followed.
  const host::HeldName held = orRaise(host::holdName(name, true), opening);
  const std::string& path = held.text;
  host::Expected<host::File> opened = openAtFirstGrantedLevel(held);
  std::string made;
  if (opened.failedWith(FileError::notFound)) {
    host::File created =
        orRaise(host::createHeld(held), {userFile, FileStep::create, Location::createUserFile});
    orRaise(host::closeFile(created), {userFile, FileStep::transfer, Location::createUserFile});
    opened = openAtFirstGrantedLevel(held);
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
  forgetBlock(reader);
}

const UserRecord* readUserRecord(UserFileReader& reader, std::uint64_t k) {
  if (k - reader.blockFirst < reader.blockRecords) return &reader.block[k - reader.blockFirst];
  if (reader.block.empty()) reader.block.resize(kRecordsPerBlock);
  std::size_t records = 1;
  if (k > reader.aloneUntil && k <= reader.recordCount) {
    records = static_cast<std::size_t>(std::min<std::uint64_t>(kRecordsPerBlock, reader.recordCount - k + 1));
  }
  host::Expected<std::size_t> read = readRecords(reader, k, records);
  if (!read && records > 1) {
    // The error belongs to one record: each is read alone, from the first,
    // as far as the block would have reached.
    reader.aloneUntil = k + records - 1;
    records = 1;
    read = readRecords(reader, k, records);
  }
  const std::size_t bytes = orRaise(
      std::move(read), {named(reader), FileStep::transfer, Location::readUserRecord, reader.file.isDevice()});
  reader.blockFirst = k;
  reader.blockRecords = bytes / kUserRecordSize;
  return reader.blockRecords == 0 ? nullptr : &reader.block.front();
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
