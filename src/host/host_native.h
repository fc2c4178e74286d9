// What each host's files provide to the rules they all share (host_files.cpp):
// a raw open, what an open handle is, and its close.  Only the host files
// include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::native {

struct Opened {
  std::intptr_t handle = File::kNoHandle;
  FileError error = FileError::none;
  bool created = false;  // the file did not exist and this open made it
};

// Opens `path` as it is; with `create`, a missing file is made first (write
// access only), and an existing one is opened without being emptied.
Opened open(const std::string& path, Access access, bool create);

struct Status {
  FileError error = FileError::none;
  FileKind kind = FileKind::regular;
  bool readOnlyMark = false;  // the file system marks it read-only for everybody
  FileId id;
};

Status status(std::intptr_t handle);

FileError close(std::intptr_t handle);

// One write of as many of `bytes` as the system takes at the handle's
// position: how many it took, and its error if it failed.
struct Written {
  std::size_t count = 0;
  FileError error = FileError::none;
};
Written writeSome(std::intptr_t handle, std::span<const unsigned char> bytes);

// `name` with every separator made `separator`, unless it starts with a
// drive this host does not have: then refused, for `why`.
HostName nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why);

// Every failure a host meets is noted, for lastFailureReason: the system's
// own code, or the words of a rule that refused the file.
void noteSystemError(long code);
void noteRefusal(std::string_view reason);
// The system's words for a code it gave.
std::string_view systemMessage(long code);

}  // namespace host::native
