// The platform's files, as every part of Zelvik and zelvik-view sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/host_failure.h"

namespace host {

enum class Access { read, write, readWrite };

enum class FileKind { regular, directory, device, blockDevice, fifo, socket };

// Which file a handle reaches, whatever name led there.  Some file systems
// number each name apart (FUSE) or show one file under two devices, so the
// length and time come along: equal in both, the bytes decide (sameBytes).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;  // a console or a printer has none
  std::uint64_t length = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch (100 ns steps on Windows)
  bool trusted = true;        // false on FUSE and network file systems
  bool unknown = false;       // the system would not say: it may be any file
};

inline bool sameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// On a local file system two numbers are two files, however alike (a copy
// kept by `cp -p`).
inline bool maybeSameFile(const FileId& a, const FileId& b) {
  if (sameFile(a, b)) return true;
  return a.known && b.known && (!a.trusted || !b.trusted) && a.length == b.length && a.modified == b.modified;
}

// An open file; destroyed open, it is closed unreported.
class File {
 public:
  File() = default;
  File(std::intptr_t native, FileKind kind, FileId id) : native_(native), kind_(kind), id_(id) {}
  File(File&& other) noexcept : native_(other.release()), kind_(other.kind_), id_(other.id_) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return native_ != kNoHandle; }
  FileKind kind() const { return kind_; }
  // A terminal, a printer, the null device, a FIFO: no length to cut.
  bool isDevice() const { return kind_ != FileKind::regular; }
  const FileId& id() const { return id_; }
  std::intptr_t native() const { return native_; }
  std::intptr_t release() {  // without closing it
    const std::intptr_t native = native_;
    native_ = kNoHandle;
    return native;
  }

  static constexpr std::intptr_t kNoHandle = -1;

 private:
  std::intptr_t native_ = kNoHandle;
  FileKind kind_ = FileKind::regular;
  FileId id_;
};

inline bool hasDriveLetter(std::string_view name) {
  const auto letter = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
  return name.size() >= 2 && name[1] == ':' && letter >= 'a' && letter <= 'z';
}

// "C:\dir", not "C:dir", which needs drive C's current directory.
inline bool rootedAfterDrive(std::string_view name) {
  return name.size() > 2 && (name[2] == '\\' || name[2] == '/');
}

// Separators made native; on a host without drives, a drive letter refused
// (deviceUnavailable for "C:name", pathNotFound for "C:\dir").
Expected<std::string> pathFor(std::string_view name);

// The name with the current drive and directory filled in (PWD where it
// names "."); badName without a reason when too long for the system to give,
// any other failure why the directory cannot be reached.
Expected<std::string> absoluteName(std::string_view name);

// Asked after a signal interrupted a call that may wait, whether the caller
// stops waiting (the call then fails with FileError::interrupted).  Without
// one, the call is made again: zelvik's reads must not fail for a signal.
using StopsWaiting = bool (*)();

// Opens an existing file.  A directory, and write access to a file marked
// read-only (POSIX: no write bit at all), are accessDenied for every user.
Expected<File> openFile(const std::string& path, Access access);

// For zelvik-view: opens a file as `cat` does, links followed by the system
// (/dev/stdin), a FIFO's writer waited for; a directory refused.
Expected<File> openToShow(const std::string& name, StopsWaiting stopsWaiting);

// Opens a file write-only, made empty where missing; an existing one is
// never emptied and refused as openFile refuses it.  A file made here is
// never judged read-only by the mode the umask gave it.
Expected<File> createFile(const std::string& path);

// A directory held open (POSIX: O_PATH), so that every later step is made in
// what was checked: a part of the name swapped for a link after the look
// changes nothing.
class HeldDirectory {
 public:
  HeldDirectory() = default;
  explicit HeldDirectory(std::intptr_t native) : native_(native) {}
  HeldDirectory(HeldDirectory&& other) noexcept : native_(other.release()) {}
  HeldDirectory& operator=(HeldDirectory&& other) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;
  ~HeldDirectory();

  bool isOpen() const { return native_ != File::kNoHandle; }
  std::intptr_t native() const { return native_; }
  std::intptr_t release() {
    const std::intptr_t native = native_;
    native_ = File::kNoHandle;
    return native;
  }

 private:
  std::intptr_t native_ = File::kNoHandle;
};

struct HeldName {
  HeldDirectory directory;  // not open where the host keeps names: then `text`
  // In `directory`; where the name ends in a link, what the link leads to,
  // which is what gets replaced.
  std::string last;
  std::string text;  // the final name, links resolved, for the detail line
  bool exists = false;
};

// `path` resolved as the system resolves it, and held; a missing last part
// is no failure.  A loop or a dangling link is pathNotFound; a link to a file
// a process has open (/proc/self/fd/N), another user's link in any part for
// a root run with `refuseStrangersLinks` (nobody aims root's run at root's
// files), and a stranger's link in a sticky directory are accessDenied.
Expected<HeldName> holdName(const std::string& path, bool refuseStrangersLinks);

// As openFile, in the held directory; a link put under `last` since is
// pathNotFound.
Expected<File> openHeld(const HeldName& name, Access access);

// As createFile, in the held directory.
Expected<File> createHeld(const HeldName& name);

// Another handle of the file, which keeps it open after the first closes.
Expected<File> holdOpen(const File& file);

// What a name leads to, found without opening it: a FIFO's writer is not
// disturbed by the look.
struct NameStatus {
  FileKind kind = FileKind::regular;
  FileId id;
  std::int64_t writtenSeconds = 0;  // since 1970 (UTC)
};
Expected<NameStatus> statusOfName(const std::string& name);

// The directory part of `name` where it, or a directory it is in, does not
// exist (not where it cannot be reached, a loop of links, or a file); else
// nothing.  The sysop is told of that directory, which is what to make.
std::string_view missingDirectoryOf(std::string_view name);

// 0 for a device, a FIFO or a console.
Expected<std::uint64_t> fileLength(const File& file);

// 0 is the end of the file.
Expected<std::size_t> readNext(const File& file, std::span<unsigned char> buffer,
                               StopsWaiting stopsWaiting = nullptr);

// As many bytes as the file holds there.
Expected<std::size_t> readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer);

// `written` tells how many reached the file when the write fails.
Done writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written);

// To standard output (1) or error (2), as writeAll; once `stopsWaiting` says
// so, interrupted.  A pipe whose reader has gone is readerGone.
Done writeStandardStream(int stream, std::string_view bytes, std::size_t& written,
                         StopsWaiting stopsWaiting = nullptr);

// The position stays at the start.
Done truncateToZero(const File& file);

Done flushFile(const File& file);
Done closeFile(File& file);

// False when either cannot be read.
bool sameBytes(const std::string& a, const std::string& b);

// The file's owner and the run's user, by name (or number), when they differ:
// for the line of a run refused a bulletin left root's.  Nothing on Windows.
struct Owners {
  std::string owner;
  std::string run;
};
std::optional<Owners> otherUsersFile(const std::string& path);

// Standard output or error (1 or 2), for the checks that must not write
// through a name that leads to one of them.
FileId standardStreamId(int stream);

namespace native {

// A replacement's directory: held open (POSIX), else reached by its name.
struct Directory {
  std::intptr_t handle = File::kNoHandle;
  std::string name;
  std::string pathOf(const std::string& last) const {
    return name == "." ? last : (name.ends_with('/') || name.ends_with('\\') ? name : name + '/') + last;
  }
};

}  // namespace native

}  // namespace host
