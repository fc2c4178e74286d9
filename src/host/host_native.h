// The system calls each host's files provide to the rules they all share
// (host_files.cpp, replacement.cpp).  Each is one call of the system, or as
// few as it takes: it reports an interruption by a signal as
// FileError::interrupted and never retries, continues or judges anything
// itself.  They are reached through one table, calls(), so that a test can
// put a call of its own in the place of one of the system's (ReplacedCalls)
// and stage a fault no real file gives on demand.  The replacement's
// policies, which judge, are plain functions of each platform, below the
// table.  Only the host files and such tests include this.
#pragma once

#include <cerrno>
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

// A directory a replacement works in: held open where the host holds
// directories (POSIX: O_PATH), so that every step after the checks is made
// in the very directory checked, and its name, by which the hosts that keep
// names (Windows, the in-memory host) reach it.
struct Directory {
  std::intptr_t handle = File::kNoHandle;
  std::string name;
  // `last` in the directory, by name.
  std::string pathOf(const std::string& last) const {
    return name == "." ? last : (name.ends_with('/') || name.ends_with('\\') ? name : name + '/') + last;
  }
};

struct Status {
  FileKind kind = FileKind::regular;
  bool readOnlyMark = false;  // the file system marks it read-only for everybody
  FileId id;
  std::int64_t writtenSeconds = 0;  // when it was last written, in seconds since 1970 (UTC)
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
  // Another handle of the same open file, for holding it open.
  std::function<Expected<Opened>(std::intptr_t handle)> duplicate;
  // Renames `from` over `to`, removes `name`, flushes: in `directory`.
  std::function<Done(const Directory& directory, const std::string& from, const std::string& to)> rename;
  std::function<Done(const Directory& directory, const std::string& name)> remove;
  std::function<Done(const Directory& directory)> flushDirectory;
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
  // A guard moved from puts nothing back: its successor does.  (No copies.)
  ReplacedCalls(ReplacedCalls&& other) noexcept
      : saved_(std::move(other.saved_)), restores_(std::exchange(other.restores_, false)) {}
  ~ReplacedCalls() {
    if (restores_) calls() = saved_;
  }

  template <typename Entry>
  void replace(Entry Calls::*entry, std::type_identity_t<Entry> replacement) {
    calls().*entry = std::move(replacement);
  }
  const Calls& original() const { return saved_; }

 private:
  Calls saved_;
  bool restores_ = true;
};

// The steps of a replacement that a file system may not offer at all.
enum class Step { flush, rename };

// The replacement's policies, defined in each platform's replacement (and in
// the in-memory host).
//
// Whether `directory` takes new names but lets none go (chattr +a): no
// rename over a file there, and no removal.
bool appendOnly(const Directory& directory);
// A replacement's new file, open for reading and writing: the name it has
// in its directory, or is to be given once it is complete (`named` false:
// made without a name, which nobody else can open).
struct NewFile {
  std::intptr_t handle = File::kNoHandle;
  std::string name;
  bool named = true;
};
// Opens the new file of a replacement, called `name`, in `directory`: made
// for the run alone (without a name where the system can, else under its
// name and for its user only), or a dead run's leftover of that name taken
// over; held (locked, without waiting) from then on, so that no other run
// takes it, and empty.  A file under the name that is not the run's own, or
// is held, is left alone, and the new file gets another name of the run's
// own.
Expected<NewFile> openNewFile(const Directory& directory, const std::string& name);
// Gives a new file made without a name its name, just before its rename.
Done nameNewFile(const Directory& directory, NewFile& file);
// Gives the file at `to` the owner, group, ACL and extended attributes of
// the file at `from`, and none that the old one lacks (a directory's default
// ACL, a leftover's attributes); its mode stays its user's alone until
// giveMode.  accessDenied when the run may not give it one of them.
Done copyAttributes(std::intptr_t from, std::intptr_t to);
// The mode a new file is to have in the end: that of the old file open as
// `old`, or (kNoHandle: there is none) what a file made now gets; and that
// mode given to the new file, just before its rename.
std::uint32_t finalMode(std::intptr_t old);
Done giveMode(std::intptr_t file, std::uint32_t mode);
// Whether the file open as `handle`, named `path`, is mounted elsewhere too:
// a rename would not reach every name of it.
bool boundElsewhere(std::intptr_t handle, const std::string& path);
// Whether a failure of `step` means the system does not offer that step
// here at all (so that it is done without, or the file written in place).
bool notOffered(Step step, const Reason& reason);
// The new file of the replacement under way, `name` in `directory`, which a
// signal that ends the process, or its exit, removes (`name` empty: none).
void removeOnExit(const Directory& directory, const std::string& name);

// Whether a call was interrupted by a signal: a table's call, or a plain
// system call that gives -1 and EINTR.
template <typename Result>
bool interrupted(const Result& result) {
  if constexpr (std::is_integral_v<Result>) {
    return result == -1 && errno == EINTR;
  } else {
    return result.failedWith(FileError::interrupted);
  }
}

// Opens a held name's file in its held directory (on a host that keeps
// names, by its text), as `open` opens a name: never following a link under
// `last`; with `create`, a missing file is made first.  One plain function
// per platform.
Expected<Opened> openHeldFile(const HeldName& name, Access access, bool create);
// Lets a held directory go; nothing is reported, as nothing was written.
void releaseDirectory(std::intptr_t handle);

// The interrupted-call rule: a call that a signal interrupted is made again,
// unless the caller has stopped waiting.
template <typename Call>
auto uninterrupted(Call call, StopsWaiting stopsWaiting = nullptr) {
  for (;;) {
    auto result = call();
    if (!interrupted(result) || (stopsWaiting != nullptr && stopsWaiting())) return result;
  }
}

// The directory part of a name ("gen/EDIT.BBS" or "gen\EDIT.BBS"), without
// the separators that end it: "gen"; the root as itself ("/", "C:\"); "."
// for a name without one.  A view of `name`.
inline std::string_view directoryOf(std::string_view name) {
  const std::size_t last = name.find_last_of("/\\");
  if (last == std::string_view::npos) return ".";
  const std::size_t end = name.find_last_not_of("/\\", last);
  if (end == std::string_view::npos || (end == 1 && hasDriveLetter(name))) return name.substr(0, last + 1);
  return name.substr(0, end + 1);
}
// The last part of a name.
inline std::string baseOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// The current directory through the table, asked again after a signal: for
// a host's absoluteName.
Expected<std::string> currentDirectoryName();

}  // namespace host::native
