#include "failure/file_errors.h"

#include <new>
#include <string_view>

#include "host/host_files.h"

using host::FileError;

namespace {

// What a device's own error means, whatever the file and the step.
bool deviceErrorNumber(FileError error, bool device, ErrorNumber& number) {
  switch (error) {
    case FileError::sharingViolation:
    case FileError::writeProtected: number = ErrorNumber::permissionDenied; return true;
    case FileError::deviceUnavailable: number = ErrorNumber::deviceUnavailable; return true;
    case FileError::outOfPaper: number = ErrorNumber::outOfPaper; return true;
    case FileError::writeFault: number = ErrorNumber::deviceFault; return true;
    case FileError::notReady:
      number = device ? ErrorNumber::deviceTimeout : ErrorNumber::diskNotReady;
      return true;
    case FileError::unknownMedia:
      number = device ? ErrorNumber::deviceIoError : ErrorNumber::diskMediaError;
      return true;
    case FileError::deviceIo: number = ErrorNumber::deviceIoError; return true;
    case FileError::outOfMemory: number = ErrorNumber::outOfMemory; return true;
    case FileError::badName: number = ErrorNumber::badFileName; return true;
    // What these mean depends on the step, so `number` stays untouched and fileErrorNumber goes on
    // to its own rules. A full disk, for one, is "Too many files" when creating but "Disk full"
    // when writing to a disk file.
    case FileError::notFound:
    case FileError::pathNotFound:
    case FileError::accessDenied:
    case FileError::diskFull:
    case FileError::tooManyFiles:
    case FileError::readerGone:
    case FileError::interrupted:  // made again inside the host, never seen here
    case FileError::other: return false;
  }
  return false;
}

// For a failure that no rule names, each file has its own answer.
ErrorNumber otherwise(FileRole role) {
  switch (role) {
    case FileRole::config: return ErrorNumber::fileNotFound;
    case FileRole::none:
    case FileRole::userFile: return ErrorNumber::pathFileAccessError;
    case FileRole::bulletin: return ErrorNumber::tooManyFiles;
  }
  return ErrorNumber::pathFileAccessError;
}

}  // namespace

ErrorNumber fileErrorNumber(FileRole role, FileStep step, FileError error, bool device) {
  ErrorNumber number{};
  // This must come before the step's rules: a sharing violation while creating the bulletin would
  // otherwise end in otherwise() as "Too many files", not "Permission denied".
  if (deviceErrorNumber(error, device, number)) return number;
  switch (step) {
    case FileStep::open:
      // Only the configuration file gets this answer here; a missing user file goes on to
      // otherwise() and becomes "Path/File access error".
      if (error == FileError::notFound && role == FileRole::config) return ErrorNumber::fileNotFound;
      if (error == FileError::pathNotFound) return ErrorNumber::pathNotFound;
      if (error == FileError::accessDenied) return ErrorNumber::pathFileAccessError;
      return otherwise(role);
    case FileStep::create:
      // A directory that cannot take another entry, or no handle left for it.
      if (error == FileError::tooManyFiles || error == FileError::diskFull) return ErrorNumber::tooManyFiles;
      if (error == FileError::notFound) return ErrorNumber::fileNotFound;
      if (error == FileError::accessDenied) return ErrorNumber::pathFileAccessError;
      return otherwise(role);
    case FileStep::transfer:
      // The role plays no part once bytes are moving, only whether the file is a device.
      if (error == FileError::diskFull) return device ? ErrorNumber::deviceIoError : ErrorNumber::diskFull;
      return device ? ErrorNumber::deviceIoError : ErrorNumber::pathFileAccessError;
  }
  return ErrorNumber::pathFileAccessError;
}

namespace {

// The words for a file whose directory is missing, said of the directory.
std::string_view directoryMissing(FileRole role) {
  switch (role) {
    case FileRole::userFile: return "the user file's directory is missing";
    case FileRole::bulletin: return "the bulletin's directory is missing";
    case FileRole::none:
    case FileRole::config: break;
  }
  return "its directory is missing";
}

}  // namespace

void raiseFileError(const FileSite& site, const host::Failure& failure) {
  const ErrorNumber number = fileErrorNumber(site.file.role, site.step, failure.error, site.device);
  // A missing directory is told as the directory, which is what to make or
  // to name again; the system's own words would name the file in it.
  if (failure.error == FileError::pathNotFound && failure.reason.refusal.empty()) {
    std::string_view directory;
    try {
      directory = host::missingDirectoryOf(site.file.name);
    } catch (const std::bad_alloc&) {
    }
    if (!directory.empty()) {
      raiseRunTimeError(number, site.location, {site.file.role, directory}, directoryMissing(site.file.role));
    }
  }
  raiseRunTimeError(number, site.location, site.file, host::reasonText(failure.reason));
}
