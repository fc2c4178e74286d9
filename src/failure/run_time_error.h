// Run-time errors: the one way a run fails.
//
// A failing operation calls raiseRunTimeError with its error number, its
// own location, the file it was at and why; the error unwinds to main, which
// writes the failure report and the detail line from it and ends the run.
// Nothing catches a RunTimeError on the way: a failure is never retried,
// skipped or replaced by a default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ErrorNumber : std::uint16_t {
  overflow = 6,
  outOfMemory = 7,
  divisionByZero = 11,
  outOfStringSpace = 14,
  deviceTimeout = 24,
  deviceFault = 25,
  outOfPaper = 27,
  fileNotFound = 53,
  deviceIoError = 57,
  diskFull = 61,
  inputPastEndOfFile = 62,
  badFileName = 64,
  tooManyFiles = 67,
  deviceUnavailable = 68,
  permissionDenied = 70,
  diskNotReady = 71,
  diskMediaError = 72,
  pathFileAccessError = 75,
  pathNotFound = 76,
};

// Where a run failed: each operation that can fail has its own fixed offset
// within the program's one code segment.  The report shows the pair.
enum class Location : std::uint16_t {
  openConfig = 0x0041,
  readConfigLine = 0x0067,
  closeConfig = 0x0089,
  nameUserFile = 0x00B2,
  openUserFile = 0x00C8,
  createUserFile = 0x00E3,
  lengthUserFile = 0x00F9,
  readUserRecord = 0x0114,
  closeUserFile = 0x0131,
  percent = 0x0152,
  barScale = 0x0168,
  barLength = 0x017D,
  nameBulletin = 0x01A4,
  openBulletin = 0x01BA,
  createBulletin = 0x01D6,
  writeBulletinBlock = 0x01F3,
  closeBulletin = 0x0215,
  outOfMemory = 0x0230,
};

inline constexpr std::uint16_t kCodeSegment = 0x0E4B;

// The three files of a run; none for a failure that is no file's (a run out
// of memory).
enum class FileRole { none, config, userFile, bulletin };

// A file by its role and by the name the run uses for it.
struct NamedFile {
  FileRole role = FileRole::none;
  std::string_view name;
};

struct RunTimeError {
  ErrorNumber errorNumber;
  Location location;
  FileRole role = FileRole::none;
  std::string name = {};    // as the run used it
  std::string reason = {};  // the system's words or the run's own; empty: the error's message
};

// The reason's words are the system's (see host::reasonText) or the run's
// own, which read after the file's name: "is longer than 32,767 bytes".
[[noreturn]] void raiseRunTimeError(ErrorNumber errorNumber, Location location, NamedFile file,
                                    std::string_view reason = {});

// A count as the detail line shows it, with a comma between each three
// digits: 2,097,151.
std::string groupedDigits(std::uint64_t value);

// The message of an error number; "Unprintable error" for a number without one.
std::string_view runTimeMessage(std::uint16_t errorNumber);
