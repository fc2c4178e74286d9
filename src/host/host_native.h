// The primitives each host's files provide to the rules they all share
// (host_files.cpp).  Each is one call of the system, or as few as it takes:
// it reports an interruption by a signal as FileError::interrupted and never
// retries, continues or judges anything itself.  They are reached through
// one table, calls(), so that a test can put a primitive of its own in the
// place of one of the system's (ReplacedCall) and stage a fault no real file
// gives on demand.  Only the host files and such tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/host_files.h"

namespace host::native {

struct Opened {
  std::intptr_t handle = File::kNoHandle;
  bool created = false;  // the file did not exist and this open made it
};

struct Status {
  FileKind kind = FileKind::regular;
  bool readOnlyMark = false;  // the file system marks it read-only for everybody
  FileId id;
  std::int64_t writtenSeconds = 0;  // when it was last written, in seconds since 1970 (UTC)
};

// What `path` is as a name: a symbolic link and where it leads, written as
// the link holds it.  `stranger` is set for a link that belongs to another
// user than the one running, when that is root.
struct Link {
  bool isLink = false;
  bool stranger = false;
  std::string target;
};

// A new file for writing in `directory`, under a name that no other process
// of the system shares, held by this process for as long as it lives.
struct Made {
  std::intptr_t handle = File::kNoHandle;
  std::string path;
};

// `name` with every separator made `separator`, unless it starts with a
// drive this host does not have: then refused, for `why`.
Expected<std::string> nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why);

// The name on a host without drives, with "/" between its parts.
Expected<std::string> pathWithoutDrives(std::string_view name);

// The primitives of a platform.  A read or a write is one call of as many
// bytes as the system takes at once: at the handle's position, or at
// `offset`.
struct Calls {
  // Opens `path` as it is; with `create`, a missing file is made first (write
  // access only), and an existing one is opened without being emptied.
  std::function<Expected<Opened>(const std::string& path, Access access, bool create)> open;
  // Opens `path` for reading as a plain program does: its links followed by
  // the system, a FIFO's writer waited for.
  std::function<Expected<Opened>(const std::string& path)> openShown;
  std::function<Expected<Status>(std::intptr_t handle)> status;
  // What the name leads to, the system following its links, without an open.
  std::function<Expected<Status>(const std::string& path)> statusByName;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::span<unsigned char> buffer)> readSome;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::uint64_t offset,
                                      std::span<unsigned char> buffer)>
      readSomeAt;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::span<const unsigned char> bytes)> writeSome;
  std::function<Done(std::intptr_t handle)> truncate;
  std::function<Done(std::intptr_t handle)> flush;
  std::function<Done(std::intptr_t handle)> close;
  std::function<Expected<Link>(const std::string& path)> readLink;
  std::function<Expected<Made>(const std::string& directory)> createUnique;
  // Removes the files that createUnique made in `directory` for processes that
  // have ended.
  std::function<void(const std::string& directory)> removeLeftovers;
  // Gives the file at `to` the mode, owner and group of the file at `from`;
  // accessDenied when the run may not give them all.
  std::function<Done(std::intptr_t from, std::intptr_t to)> copyAttributes;
  std::function<Done(const std::string& from, const std::string& to)> rename;
  std::function<Done(const std::string& path)> remove;
  std::function<Done(const std::string& directory)> flushDirectory;
  // The current directory as the system names it; badName without a reason
  // when its name is too long for the system to give.
  std::function<Expected<std::string>()> currentDirectory;
  // Standard output or error (1 or 2), as a file.
  std::function<FileId(int stream)> standardStream;
  // The handle of standard output or error (1 or 2), which is never closed.
  std::function<std::intptr_t(int stream)> standardHandle;
  // The system's words for a code it gave.
  std::function<std::string_view(long code)> systemMessage;
};

// The primitives of the platform the program runs on (or of the in-memory
// host), defined once in each platform's file.
Calls platformCalls();

// The table the shared rules call through: the platform's own primitives,
// until a test replaces one.
Calls& calls();

// Entries of the table replaced for as long as the guard lives, and the
// whole table as it was put back at its end: a test stages its faults with
// one, and `original()` is what stood there before.
class ReplacedCalls {
 public:
  ReplacedCalls() : saved_(calls()) {}
  template <typename Entry>
  ReplacedCalls(Entry Calls::*entry, std::type_identity_t<Entry> replacement) : ReplacedCalls() {
    replace(entry, std::move(replacement));
  }
  // A guard moved from puts nothing back: its successor does.
  ReplacedCalls(ReplacedCalls&& other) noexcept
      : saved_(std::move(other.saved_)), restores_(std::exchange(other.restores_, false)) {}
  ~ReplacedCalls() {
    if (restores_) calls() = saved_;
  }
  ReplacedCalls(const ReplacedCalls&) = delete;
  ReplacedCalls& operator=(const ReplacedCalls&) = delete;
  ReplacedCalls& operator=(ReplacedCalls&&) = delete;

  template <typename Entry>
  void replace(Entry Calls::*entry, std::type_identity_t<Entry> replacement) {
    calls().*entry = std::move(replacement);
  }
  const Calls& original() const { return saved_; }

 private:
  Calls saved_;
  bool restores_ = true;
};

// The current directory through the table, asked again after a signal: for
// a host's absoluteName.
Expected<std::string> currentDirectoryName();

}  // namespace host::native
