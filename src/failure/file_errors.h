// How a host file failure becomes a run-time error.
//
// The same host failure means different things for the three files: a missing
// configuration is "File not found", a missing user file or bulletin is simply
// created.  This table is written once for every platform.
#pragma once

#include <utility>

#include "failure/run_time_error.h"
#include "host/host_files.h"

enum class FileStep { open, create, transfer };

ErrorNumber fileErrorNumber(FileRole role, FileStep step, host::FileError error, bool device = false);

// Where a host call is made for a run: the file, the step, the location a
// failure of the call is reported at, and whether the file is a device.
struct FileSite {
  NamedFile file;
  FileStep step;
  Location location;
  bool device = false;
};

// Raises the run-time error of a host failure at `site`, with its reason
// (the system's, or a rule's) for the detail line.
[[noreturn]] void raiseFileError(const FileSite& site, const host::Failure& failure);

// The value of a host call, or the run-time error of its failure at `site`.
template <typename T>
T orRaise(host::Expected<T> result, const FileSite& site) {
  if (!result) raiseFileError(site, result.failure());
  return std::move(*result);
}

inline void orRaise(host::Done result, const FileSite& site) {
  if (!result) raiseFileError(site, result.failure());
}
