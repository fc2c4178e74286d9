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

// The current directory as the system names it, or why it cannot.
struct [[nodiscard]] Directory {
  std::string name;
  FileError error = FileError::none;
  bool tooLong = false;
  Reason reason = {};
};

// Makes `call` again while a signal interrupts it, unless its caller stops
// waiting (StopsWaiting): the one rule for interrupted calls of the files.
template <typename Call>
auto uninterrupted(Call call, StopsWaiting stopsWaiting = nullptr) {
  for (;;) {
    auto result = call();
    if (result.error != FileError::interrupted || (stopsWaiting != nullptr && stopsWaiting())) return result;
  }
}

// The directory part of a name, "." for a name without one.
inline std::string directoryOf(const std::string& path) {
  const auto last = path.find_last_of("/\\");
  if (last == std::string::npos) return ".";
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
}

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
  // What the final name `path` is, without opening it (a FIFO's open would
  // disturb its reader, a device's would wake it).
  Status (*statusAt)(const std::string& path);
  // Another handle of the same open file, for holding it open.
  Opened (*duplicate)(std::intptr_t handle);
  // The name the system itself reaches `path` by, its links followed by the
  // system under its own rules; for a missing file, where it would be made.
  // With `refuseStrangersLinks`, a run as root refuses (accessDenied) a
  // name any part of which is a link of another user.
  Path (*resolve)(const std::string& path, bool refuseStrangersLinks);
  // Opens the new file of a replacement, `name` in `directory`, for writing:
  // made there if missing, else taken over as a dead run's leftover, but only
  // a regular file of the run's user with one link, never anything else; held
  // (locked) from then on, so that no other run takes it, and emptied.
  Opened (*openNewFile)(const std::string& directory, const std::string& name);
  // Gives the file at `to` the owner, group, mode, ACL and extended
  // attributes of the file at `from`; accessDenied when the run may not give
  // it one of them.
  Outcome (*copyAttributes)(std::intptr_t from, std::intptr_t to);
  // Whether the file open as `handle`, named `path`, is a mount of its own
  // or is mounted elsewhere too: a rename would not reach every name of it.
  bool (*boundElsewhere)(std::intptr_t handle, const std::string& path);
  Outcome (*rename)(const std::string& from, const std::string& to);
  Outcome (*remove)(const std::string& path);
  Outcome (*flushDirectory)(const std::string& directory);
  Directory (*currentDirectory)();
  // Standard output or error (1 or 2), as a file.
  FileId (*standardStream)(int stream);
  // The system's words for a code it gave.
  std::string_view (*systemMessage)(long code);
};

// The steps of a replacement that a file system may not offer at all.
enum class Step { flush, rename };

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
Status statusAt(const std::string& path);
Opened duplicate(std::intptr_t handle);
Path resolve(const std::string& path, bool refuseStrangersLinks);
Opened openNewFile(const std::string& directory, const std::string& name);
Outcome copyAttributes(std::intptr_t from, std::intptr_t to);
bool boundElsewhere(std::intptr_t handle, const std::string& path);
Outcome rename(const std::string& from, const std::string& to);
Outcome remove(const std::string& path);
Outcome flushDirectory(const std::string& directory);
Directory currentDirectory();
FileId standardStream(int stream);
std::string_view systemMessage(long code);

// Not in the table, since they make no call of the system: whether a
// failure of `step` means the system does not offer that step here at all
// (so that it is done without, or the file written in place), and the new
// file of the replacement under way, which a signal that ends the process,
// or its exit, removes (`path` empty: none).
bool notOffered(Step step, const Reason& reason);
void removeOnExit(const std::string& path);
}  // namespace platform

}  // namespace host::native
