/*
 * Raises the error that ends a run and supplies the text for reporting it. Raising comes first and
 * may allocate, so it frees the reserve before building the exception; the message lookup works
 * later from the bare number and allocates nothing.
 */
#include "failure/run_time_error.h"

#include <array>
#include <charconv>

#include "failure/memory_reserve.h"

void raiseRunTimeError(ErrorNumber errorNumber, Location location, NamedFile file, std::string_view reason) {
  // The run ends here; what memory it kept back is for the error's own way
  // out, the copies of the name and the reason among it.
  releaseMemoryReserve();
  // The error owns copies because the name and reason arrive as views, whose buffers may be
  // destroyed while the stack unwinds.
  throw RunTimeError{errorNumber, location, file.role, std::string(file.name), std::string(reason)};
}

std::string groupedDigits(std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its error
  // code needs no check.
  std::array<char, 24> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const auto count = static_cast<std::size_t>(end - digits.data());
  std::string grouped;
  for (std::size_t i = 0; i < count; ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 2097151 has 7
    // digits, so at i = 1 (6 left) and i = 4 (3 left), giving 2,097,151. The i > 0 test keeps 151
    // from starting with one.
    if (i > 0 && (count - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string_view runTimeMessage(std::uint16_t errorNumber) {
  // No default label: the compiler names any error number left without a message.
  switch (static_cast<ErrorNumber>(errorNumber)) {
    case ErrorNumber::overflow: return "Overflow";
    case ErrorNumber::outOfMemory: return "Out of memory";
    case ErrorNumber::divisionByZero: return "Division by zero";
    case ErrorNumber::outOfStringSpace: return "Out of string space";
    case ErrorNumber::deviceTimeout: return "Device timeout";
    case ErrorNumber::deviceFault: return "Device fault";
    case ErrorNumber::outOfPaper: return "Out of paper";
    case ErrorNumber::fileNotFound: return "File not found";
    case ErrorNumber::deviceIoError: return "Device I/O error";
    case ErrorNumber::diskFull: return "Disk full";
    case ErrorNumber::inputPastEndOfFile: return "Input past end of file";
    case ErrorNumber::badFileName: return "Bad file name";
    case ErrorNumber::tooManyFiles: return "Too many files";
    case ErrorNumber::deviceUnavailable: return "Device unavailable";
    case ErrorNumber::permissionDenied: return "Permission denied";
    case ErrorNumber::diskNotReady: return "Disk not ready";
    case ErrorNumber::diskMediaError: return "Disk-media error";
    case ErrorNumber::pathFileAccessError: return "Path/File access error";
    case ErrorNumber::pathNotFound: return "Path not found";
  }
  return "Unprintable error";
}
