// The primitives each host's files provide to the rules they all share
// (host_files.cpp).  Each is one call of the system, or as few as it takes:
// it reports an interruption by a signal as FileError::interrupted and never
// retries, continues or judges anything itself.  They are reached through
// one table, calls(), so that a test can put a primitive of its own in the
// place of one of the system's and stage a fault no real file gives on
// demand.  Only the host files and such tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::native {

struct [[nodiscard]] Opened {
  std::intptr_t handle = File::kNoHandle;
  FileError error = FileError::none;
  bool created = false;  // the file did not exist and this open made it
  Reason reason = {};
};

struct [[nodiscard]] Status {
  FileError error = FileError::none;
  FileKind kind = FileKind::regular;
  bool readOnlyMark = false;  // the file system marks it read-only for everybody
  FileId id;
  Reason reason = {};
};

// One read, or one write, of as many bytes as the system takes at once: at
// the handle's position, or at `offset`.
struct [[nodiscard]] Count {
  std::size_t count = 0;
  FileError error = FileError::none;
  Reason reason = {};
};

// What `path` is as a name: a symbolic link and where it leads, written as
// the link holds it.  `stranger` is set for a link that belongs to another
// user than the one running, when that is root.
struct [[nodiscard]] Link {
  FileError error = FileError::none;
  bool isLink = false;
  bool stranger = false;
  std::string target;
  Reason reason = {};
};

// A new file for writing in `directory`, under a name that no other process
// of the system shares, held by this process for as long as it lives.
struct [[nodiscard]] Made {
  std::intptr_t handle = File::kNoHandle;
  std::string path;
  FileError error = FileError::none;
  Reason reason = {};
};

// The current directory as the system names it, or why it cannot.
struct [[nodiscard]] Directory {
  std::string name;
  FileError error = FileError::none;
  bool tooLong = false;
  Reason reason = {};
};

// `name` with every separator made `separator`, unless it starts with a
// drive this host does not have: then refused, for `why`.
Path nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why);

// The name on a host without drives, with "/" between its parts.
Path pathWithoutDrives(std::string_view name);

// The primitives of the platform the program runs on.
struct Calls {
  // Opens `path` as it is; with `create`, a missing file is made first (write
  // access only), and an existing one is opened without being emptied.
  Opened (*open)(const std::string& path, Access access, bool create);
  // Opens `path` for reading as a plain program does: its links followed by
  // the system, a FIFO's writer waited for.
  Opened (*openShown)(const std::string& path);
  Status (*status)(std::intptr_t handle);
  Count (*readSome)(std::intptr_t handle, std::span<unsigned char> buffer);
  Count (*readSomeAt)(std::intptr_t handle, std::uint64_t offset, std::span<unsigned char> buffer);
  Count (*writeSome)(std::intptr_t handle, std::span<const unsigned char> bytes);
  Outcome (*truncate)(std::intptr_t handle);
  Outcome (*flush)(std::intptr_t handle);
  Outcome (*close)(std::intptr_t handle);
  Link (*readLink)(const std::string& path);
  Made (*createUnique)(const std::string& directory);
  // Removes the files that createUnique made in `directory` for processes that
  // have ended.
  void (*removeLeftovers)(const std::string& directory);
  // Gives the file at `to` the mode, owner and group of the file at `from`;
  // accessDenied when the run may not give them all.
  Outcome (*copyAttributes)(std::intptr_t from, std::intptr_t to);
  Outcome (*rename)(const std::string& from, const std::string& to);
  Outcome (*remove)(const std::string& path);
  Outcome (*flushDirectory)(const std::string& directory);
  Directory (*currentDirectory)();
  // Standard output or error (1 or 2), as a file.
  FileId (*standardStream)(int stream);
  // The system's words for a code it gave.
  std::string_view (*systemMessage)(long code);
};

// The current directory through the table, asked again after a signal: for
// a host's absoluteName.
Directory currentDirectoryName();

// The table the shared rules call through: the platform's own primitives,
// until a test replaces one.
Calls& calls();

// The primitives of each platform's files, which fill the table.
namespace platform {
Opened open(const std::string& path, Access access, bool create);
Opened openShown(const std::string& path);
Status status(std::intptr_t handle);
Count readSome(std::intptr_t handle, std::span<unsigned char> buffer);
Count readSomeAt(std::intptr_t handle, std::uint64_t offset, std::span<unsigned char> buffer);
Count writeSome(std::intptr_t handle, std::span<const unsigned char> bytes);
Outcome truncate(std::intptr_t handle);
Outcome flush(std::intptr_t handle);
Outcome close(std::intptr_t handle);
Link readLink(const std::string& path);
Made createUnique(const std::string& directory);
void removeLeftovers(const std::string& directory);
Outcome copyAttributes(std::intptr_t from, std::intptr_t to);
Outcome rename(const std::string& from, const std::string& to);
Outcome remove(const std::string& path);
Outcome flushDirectory(const std::string& directory);
Directory currentDirectory();
FileId standardStream(int stream);
std::string_view systemMessage(long code);
}  // namespace platform

}  // namespace host::native
