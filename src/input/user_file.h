// The board's user file: fixed records of 1024 bytes, only read.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/host_files.h"
#include "input/run_config.h"

inline constexpr std::size_t kUserRecordSize = 1024;
// The length is a signed 32-bit byte count: at most 2,097,151 whole records.
inline constexpr std::uint64_t kLongestUserFile = (std::uint64_t{1} << 31) - 1;
inline constexpr std::uint64_t kMostUserRecords = kLongestUserFile / kUserRecordSize;
inline constexpr std::size_t kEditorPreferenceOffset = 424;

using UserRecord = std::array<unsigned char, kUserRecordSize>;

struct UserFileReader {
  host::File file;
  std::string name;          // as the run uses it: userFilePrefix + "USERS.DAT", checked
  std::string path;          // the name the system knows it by, links followed
  std::uint64_t length = 0;  // in bytes, when it was last taken
  std::uint64_t recordCount = 0;
  std::string made;     // where the run made it empty, as it was missing; else nothing
  UserRecord record{};  // one buffer, reused for every record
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
// the read.
const UserRecord* readUserRecord(UserFileReader& reader, std::uint64_t k);

// Takes the file's length again, after it has shrunk: recordCount from it.
// Raises as openUserFile does for the length.
void measureUserFile(UserFileReader& reader);

std::int16_t editorPreference(const UserRecord& record);

void closeUserFile(UserFileReader& reader);
