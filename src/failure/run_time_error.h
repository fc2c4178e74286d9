// Run-time errors: the one way a run fails.
//
// A failing operation calls raiseRunTimeError with its error number and its
// own location; the error unwinds to main, which writes the failure report
// and ends the run.  Nothing catches a RunTimeError on the way: a failure is
// never retried, skipped or replaced by a default.
#pragma once

#include <cstdint>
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

struct RunTimeError {
  ErrorNumber errorNumber;
  Location location;
};

[[noreturn]] void raiseRunTimeError(ErrorNumber errorNumber, Location location);

// The message of an error number; "Unprintable error" for a number without one.
std::string_view runTimeMessage(std::uint16_t errorNumber);
