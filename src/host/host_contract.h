// What the host contract test needs of the host under test beyond host_files.h:
// files put in place and read back, in a directory of the test's own.  One
// file fills it in for the real host (a temporary directory), another for the
// in-memory host; the test itself is the same for both.
#pragma once

#include <optional>
#include <string>

namespace contract {

// A fresh, empty place for the files, and the current directory there.
void freshDirectory();
void putFile(const std::string& name, const std::string& bytes);
void putDirectory(const std::string& name);
// Marked read-only for everybody (no write permission bit at all on POSIX).
void markReadOnly(const std::string& name);
std::optional<std::string> fileBytes(const std::string& name);
// Leaves nothing of the test's behind.
void removeDirectory();

}  // namespace contract
