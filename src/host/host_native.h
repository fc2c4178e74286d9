// The system calls under the shared rules (host_files.cpp, replacement.cpp).
// Each reports a signal as FileError::interrupted and never retries or judges.
// One table, so that a test can stage a fault no real file gives on demand.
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

struct Status {
  FileKind kind = FileKind::regular;
  bool readOnlyMark = false;  // the file system marks it read-only for everybody
  FileId id;
  std::int64_t writtenSeconds = 0;  // since 1970 (UTC)
};

// Refused for `why` when it starts with a drive this host does not have.
Expected<std::string> nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why);

Expected<std::string> pathWithoutDrives(std::string_view name);

// A read or a write is one call of as many bytes as the system takes at once.
struct Calls {
  // With `create`, a missing file is made (write access only), none emptied.
  std::function<Expected<Opened>(const std::string& path, Access access, bool create)> open;
  std::function<Expected<Opened>(const std::string& path)> openShown;
  std::function<Expected<Status>(std::intptr_t handle)> status;
  std::function<Expected<Status>(const std::string& path)> statusByName;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::span<unsigned char> buffer)> readSome;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::uint64_t offset,
                                      std::span<unsigned char> buffer)>
      readSomeAt;
  std::function<Expected<std::size_t>(std::intptr_t handle, std::span<const unsigned char> bytes)> writeSome;
  std::function<Done(std::intptr_t handle)> truncate;
  std::function<Done(std::intptr_t handle)> flush;
  std::function<Done(std::intptr_t handle)> close;
  std::function<Expected<Opened>(std::intptr_t handle)> duplicate;
  std::function<Done(const Directory& directory, const std::string& from, const std::string& to)> rename;
  std::function<Done(const Directory& directory, const std::string& name)> remove;
  std::function<Done(const Directory& directory)> flushDirectory;
  // badName without a reason when too long for the system to give.
  std::function<Expected<std::string>()> currentDirectory;
  std::function<FileId(int stream)> standardStream;
  std::function<std::intptr_t(int stream)> standardHandle;  // never closed
  std::function<std::string_view(long code)> systemMessage;
};

Calls platformCalls();
Calls& calls();  // platformCalls(), until a test replaces an entry

// Entries replaced for as long as the guard lives; `original()` is what
// stood there before.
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

enum class Step { flush, rename };

// The replacement's policies, one plain function each per platform.
bool appendOnly(const Directory& directory);  // chattr +a: no rename, no removal
// `named` false: made without a name, which nobody else can open.
struct NewFile {
  std::intptr_t handle = File::kNoHandle;
  std::string name;
  bool named = true;
};
// The run's alone (unnamed, or 0600), or a dead run's leftover taken over;
// locked without waiting, and empty.  A file under the name that is not the
// run's own, or is held, is left alone: the new file gets another name.
Expected<NewFile> openNewFile(const Directory& directory, const std::string& name);
Done nameNewFile(const Directory& directory, NewFile& file);
// The old file's owner, group, ACL and attributes, and none it lacks (a
// default ACL, a leftover's); accessDenied when the run may not give one.
Done copyAttributes(std::intptr_t from, std::intptr_t to);
// The old file's mode, or (kNoHandle) what a file made now gets.
std::uint32_t finalMode(std::intptr_t old);
Done giveMode(std::intptr_t file, std::uint32_t mode);
// Mounted elsewhere too: a rename would not reach every name of it.
bool boundElsewhere(std::intptr_t handle, const std::string& path);
bool notOffered(Step step, const Reason& reason);
// Removed by a signal that ends the process, or its exit (`name` empty: none).
void removeOnExit(const Directory& directory, const std::string& name);

// A table's call, or a plain system call that gives -1 and EINTR.
template <typename Result>
bool interrupted(const Result& result) {
  if constexpr (std::is_integral_v<Result>) {
    return result == -1 && errno == EINTR;
  } else {
    return result.failedWith(FileError::interrupted);
  }
}

// As `open`, in the held directory, never following a link under `last`.
Expected<Opened> openHeldFile(const HeldName& name, Access access, bool create);
void releaseDirectory(std::intptr_t handle);

// Made again after a signal, unless the caller has stopped waiting.
template <typename Call>
auto uninterrupted(Call call, StopsWaiting stopsWaiting = nullptr) {
  for (;;) {
    auto result = call();
    if (!interrupted(result) || (stopsWaiting != nullptr && stopsWaiting())) return result;
  }
}

// "gen/EDIT.BBS" is "gen"; the root stays itself ("/", "C:\"); "." for none.
inline std::string_view directoryOf(std::string_view name) {
  const std::size_t last = name.find_last_of("/\\");
  if (last == std::string_view::npos) return ".";
  const std::size_t end = name.find_last_not_of("/\\", last);
  if (end == std::string_view::npos || (end == 1 && hasDriveLetter(name))) return name.substr(0, last + 1);
  return name.substr(0, end + 1);
}
inline std::string baseOf(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

Expected<std::string> currentDirectoryName();

}  // namespace host::native
