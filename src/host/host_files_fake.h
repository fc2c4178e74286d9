// A host whose files live in memory, for tests and fuzz targets that must
// run without a disk.  Linked instead of the platform's files, never into
// zelvik.  Faults (a write that stops at an exact byte, a device error) are
// staged as on the real host, through the table of host_native.h
// (tests/staged_calls.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace host::fake {

// Forgets every file.
void reset();

void putFile(const std::string& path, std::string bytes);
std::optional<std::string> fileBytes(const std::string& path);
void markReadOnly(const std::string& path);
// A directory of that name: opening it as a file is refused.
void putDirectory(const std::string& path);

// Cut to `length` bytes, as another program may cut a file while it is read.
void cutFile(const std::string& path, std::size_t length);

}  // namespace host::fake
