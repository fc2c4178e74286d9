// The board's user file: fixed records of 1024 bytes, only read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "input/run_config.h"

inline constexpr std::size_t kUserRecordSize = 1024;
// The length is a signed 32-bit byte count: at most 2,097,151 whole records.
inline constexpr std::uint64_t kLongestUserFile = (std::uint64_t{1} << 31) - 1;
inline constexpr std::uint64_t kMostUserRecords = kLongestUserFile / kUserRecordSize;
inline constexpr std::size_t kEditorPreferenceOffset = 424;

using UserRecord = std::array<unsigned char, kUserRecordSize>;
static_assert(sizeof(UserRecord) == kUserRecordSize, "records lie end to end in a block");

// The scan reads this many records at once (64 KiB): one read of the system
// for many records, in a buffer that stays this size whatever the file's.
inline constexpr std::size_t kRecordsPerBlock = 64;

struct UserFileReader {
  host::File file;
  std::string name;          // as the run uses it: userFilePrefix + "USERS.DAT", checked
  std::string path;          // the name the system knows it by, links followed
  std::uint64_t length = 0;  // in bytes, when it was last taken
  std::uint64_t recordCount = 0;
  std::string made;  // where the run made it empty, as it was missing; else nothing
  // The one buffer, reused for every block: records blockFirst to
  // blockFirst + blockRecords - 1 of the file, as the last read found them.
  std::vector<UserRecord> block;
  std::uint64_t blockFirst = 0;
  std::size_t blockRecords = 0;
  std::uint64_t aloneUntil = 0;  // up to this record, each is read alone: a block read failed
};

inline constexpr char kUserFileName[] = "USERS.DAT";

// Opens userFilePrefix + "USERS.DAT" read-only; where reading is refused,
// read-write if allowed, else write-only, else read-only once more.  A
// missing file in an existing directory is created empty.  A run as root
// does not follow another user's symbolic link to it; `made` then says where
// the new file is, from the root.
// Raises "Bad file name", "Path not found", "Permission denied", "Path/File
// access error" or "Too many files" as the name and the system decide, and
// "Overflow" for a file longer than kLongestUserFile, before any record is read.
UserFileReader openUserFile(const RunConfig& config);

// Record k, 1 <= k <= recordCount; nothing when the file holds no whole
// record k any more (it has shrunk since its length was taken).  Raises
// "Permission denied" or "Path/File access error" when the system refuses
// the read.  Records are read a block at a time from k on, never past
// recordCount, so that a scan in order costs one read of the system for
// kRecordsPerBlock records; where the system refuses a block, its records
// are read one by one, and the first it refuses raises the error.
const UserRecord* readUserRecord(UserFileReader& reader, std::uint64_t k);

// Takes the file's length again, after it has shrunk: recordCount from it,
// and no record of an earlier read served any more.  Raises as openUserFile
// does for the length.
void measureUserFile(UserFileReader& reader);

std::int16_t editorPreference(const UserRecord& record);

void closeUserFile(UserFileReader& reader);
