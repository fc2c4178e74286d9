// A host call's result as the tests compare it.
#pragma once

#include <optional>

#include "host/host_failure.h"

// The error a host call failed with; nothing when it succeeded.
template <typename T>
std::optional<host::FileError> errorOf(const host::Expected<T>& result) {
  if (result) return std::nullopt;
  return result.failure().error;
}
