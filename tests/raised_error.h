// A run-time error as a value, for the tests, the fuzz targets and the
// benchmark: they look at the error a call raised, where a run ends by it.
#pragma once

#include <optional>
#include <utility>

#include "failure/run_time_error.h"
#include "host/host_files.h"

// The run-time error that `work` raised, or none when it returned.
template <typename Work>
std::optional<RunTimeError> raisedBy(Work&& work) {
  try {
    std::forward<Work>(work)();
  } catch (const RunTimeError& error) {
    return error;
  }
  return std::nullopt;
}

// A host failure and the error number it must become: a row of the tests'
// tables.
struct FailureBecomes {
  host::FileError error;
  ErrorNumber expected;
};
