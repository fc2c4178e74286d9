// A host whose files live in memory, for tests that need a fault a real file
// cannot give on demand (a write that stops at an exact byte, a device error)
// or must see the host's calls themselves.  Linked instead of the platform's
// files, never into zelvik.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"

namespace host::fake {

// Forgets every file and every planned fault.
void reset();

void putFile(const std::string& path, std::string bytes);
std::optional<std::string> fileBytes(const std::string& path);
void markReadOnly(const std::string& path);
// A directory of that name: opening it as a file is refused.
void putDirectory(const std::string& path);

// The size of every write the system was asked for, in order.
const std::vector<std::size_t>& writeCalls();

// Writes stop with `error` once `bytes` bytes in all have been taken.
void failWritesAfter(std::size_t bytes, FileError error);
// The next create of a file fails with `error`.
void failNextCreate(FileError error);
// Reads fail with `error` from read call number `call` (counted from 1) on.
void failReadsFrom(std::size_t call, FileError error);
// After read call number `call`, the file being read is cut to `length` bytes.
void shrinkAfterRead(std::size_t call, std::size_t length);
// Before every read call, the file being read is cut by `bytes`.
void shrinkEveryRead(std::size_t bytes);

}  // namespace host::fake
