// The platform's files, as every part of Zelvik and zelvik-view sees them:
// the rules every host follows are written once (host_files.cpp) over each
// platform's system calls (host_native.h; host_files_posix.cpp,
// host_files_win32.cpp).  Every call that can fail gives an Expected
// (host_failure.h).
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

// What a name turned out to be once it was opened.
enum class FileKind { regular, directory, device, blockDevice, fifo, socket };

// Which file a handle reaches, whatever name led there: two names of one file
// (a symbolic or a hard link) give the same identity.  The device and inode
// on POSIX, the volume serial number and file index on Windows.
//
// Some file systems number each name apart (a FUSE file system by default),
// and one file reached through two mounts has two devices, so the length and
// the modification time to the nanosecond come along: equal in both, they
// make two names suspect, and the bytes then decide (sameBytes).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;  // a console or a printer has none
  std::uint64_t length = 0;
  std::int64_t modified = 0;  // nanoseconds since the epoch (100 ns steps on Windows)
  // The file system's numbers name files, not names: false on FUSE and on
  // network file systems, which may number each name apart or show one
  // file under two devices.
  bool trusted = true;
  // The system would not say what the file is: it may be any file.
  bool unknown = false;
};

inline bool sameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Two files that identity cannot tell apart where it cannot be trusted: of
// equal length and time, and one of them on a file system whose numbers
// name names.  On a local file system two numbers are two files, however
// alike (a copy kept by `cp -p`, two empty files of one moment).
inline bool maybeSameFile(const FileId& a, const FileId& b) {
  if (sameFile(a, b)) return true;
  return a.known && b.known && (!a.trusted || !b.trusted) && a.length == b.length && a.modified == b.modified;
}

// An open file, its handle opaque; destroyed open, it is closed unreported,
// as at the end of a failed run.
class File {
 public:
  File() = default;
  File(std::intptr_t native, FileKind kind, FileId id) : native_(native), kind_(kind), id_(id) {}
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool isOpen() const { return native_ != kNoHandle; }
  FileKind kind() const { return kind_; }
  // Not a disk file (a terminal, a printer, the null device, a FIFO): its
  // failures are a device's, and it has no length to cut.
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

// A name that starts with a drive letter and a colon ("C:", "c:DATA\").
inline bool hasDriveLetter(std::string_view name) {
  const auto letter = name.empty() ? '\0' : static_cast<char>(name[0] | 0x20);
  return name.size() >= 2 && name[1] == ':' && letter >= 'a' && letter <= 'z';
}

// "C:\dir" names a place from the root; "C:dir" needs drive C's current
// directory.
inline bool rootedAfterDrive(std::string_view name) {
  return name.size() > 2 && (name[2] == '\\' || name[2] == '/');
}

// The name as the host file system takes it: separators made native and, on a
// host without drives, a drive letter refused (deviceUnavailable for "C:name",
// pathNotFound for "C:\dir").
Expected<std::string> pathFor(std::string_view name);

// The name with the current drive and directory filled in, as long as the
// name rules count it.  The current directory is the one the sysop is in as
// the shell names it (PWD, when it names the same directory as "."), else
// the system's own name of it.  When that cannot be had, badName without a
// reason says it was too long for the system to give; any other failure
// says why the directory cannot be reached.
Expected<std::string> absoluteName(std::string_view name);

// For a call that may wait (for a FIFO's writer, a terminal's bytes): asked
// after a signal interrupted the call, whether the caller stops waiting; the
// call then ends with FileError::interrupted.  Without one, a call is made
// again after every signal, as zelvik's reads must not fail for one.
using StopsWaiting = bool (*)();

// Opens an existing file; never creates, never truncates.  A directory is
// refused with accessDenied, and so is write access to a file marked
// read-only (on POSIX: no write permission bit at all), whoever runs Zelvik.
// A lease another program holds is waited for, as a plain open waits.
Expected<File> openFile(const std::string& path, Access access);

// Opens a file for reading as any program that shows what it reads does:
// the system follows the links of the name (so /dev/stdin leads to whatever
// standard input is), and the open waits for a FIFO's writer, as `cat`
// waits.  A directory is refused as openFile refuses it.  For zelvik-view,
// which shows whatever file it is named; zelvik's own files are opened by
// openFile under their final names.
Expected<File> openToShow(const std::string& name, StopsWaiting stopsWaiting);

// Creates a missing file as an ordinary empty file and opens it write-only.
// An existing file of that name is opened as it is, never emptied, and
// refused as openFile refuses it; a file made by this call is never judged
// read-only by the mode the umask gave it.
Expected<File> createFile(const std::string& path);

// A name resolved once and held, so that whatever is done with it later is
// done to what was checked: a part of the name swapped for a link, or a
// directory renamed, after the look changes nothing.  On POSIX the name is
// walked part by part on descriptors, each part opened relative to the one
// before without following it, each link read and judged from that same
// descriptor (its owner, whether it lies on /proc), without /proc.
//
// A directory held open, released when it goes: on POSIX as a handle to
// the directory alone (O_PATH), which names it for the calls made relative
// to it (openat, renameat, unlinkat, linkat, fstatat) and nothing else.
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
  // The directory the last part lies in; not open where the host keeps
  // names (Windows, the in-memory host), which then reach the file by `text`.
  HeldDirectory directory;
  // The last part's name in `directory`; where the name ends in a link, the
  // last part of what the link leads to, which is what gets replaced.  "."
  // where the name ends in "." or "..".
  std::string last;
  // The whole final name as text, its links replaced by what they lead to
  // (from the root where the current directory's name can be had), for the
  // detail line and the same-file rules.
  std::string text;
  // Whether something was there under `last` when the name was resolved.
  bool exists = false;
};

// `path` resolved, its links followed as the system follows them, and held,
// for opening or replacing the file there.  A missing last part is no
// failure: `exists` is false and the directory is held for a file to be
// made there.  More links than the system follows, and a link that leads
// nowhere, are pathNotFound; a link to a file a process has open
// (/proc/self/fd/N, /dev/stdout) and, with `refuseStrangersLinks` in a run
// as root, a link of another user in any part (so that nobody can aim
// root's run at a file or a directory of root's) are accessDenied in words
// of their own; a link of another user in a sticky directory that others
// may write is accessDenied as the system's own rule (fs.protected_symlinks)
// refuses it.
Expected<HeldName> holdName(const std::string& path, bool refuseStrangersLinks);

// The held name's file, opened in its held directory as openFile opens a
// file: never by its name from the start again, never following a link put
// under `last` since (pathNotFound), never creating it.
Expected<File> openHeld(const HeldName& name, Access access);

// As createFile, in the held directory.
Expected<File> createHeld(const HeldName& name);

// Another handle of the same open file, which holds it open (so that its
// number is not given to another file) after the first is closed.
Expected<File> holdOpen(const File& file);

// What a name leads to, the system following its links, found without
// opening it, so that a FIFO's writer is not disturbed by the look.
struct NameStatus {
  FileKind kind = FileKind::regular;
  FileId id;
  std::int64_t writtenSeconds = 0;  // when it was last written, in seconds since 1970 (UTC)
};
Expected<NameStatus> statusOfName(const std::string& name);

// The length of a disk file; 0 for a device, a FIFO or a console.
Expected<std::uint64_t> fileLength(const File& file);

// Reads up to buffer.size() bytes from the file's current position.  A count
// of 0 without an error is the physical end of the file.
Expected<std::size_t> readNext(const File& file, std::span<unsigned char> buffer,
                               StopsWaiting stopsWaiting = nullptr);

// Reads up to buffer.size() bytes at an absolute position, as many as the
// file holds there.
Expected<std::size_t> readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer);

// Writes all the bytes at the current position, continuing after a write that
// the system takes in part.  `written` tells how many reached the file when
// the write fails.
Done writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written);

// Writes all the bytes to standard output (1) or standard error (2), by the
// same rules as writeAll.  With `stopsWaiting`, no write is begun once it
// says so, and an interrupted one is then not made again: the call ends
// with FileError::interrupted and `written` tells how many went out.  A pipe
// whose reader has gone is readerGone.
Done writeStandardStream(int stream, std::string_view bytes, std::size_t& written,
                         StopsWaiting stopsWaiting = nullptr);

// Cuts a disk file to length 0; the position stays at its start.
Done truncateToZero(const File& file);

// Asks the system to put what the file holds on the disk itself.
Done flushFile(const File& file);

// Closes the file and reports what the system said; the File is empty after.
Done closeFile(File& file);

// Whether two names that FileId cannot tell apart (maybeSameFile) hold the
// same bytes; false when either cannot be read.
bool sameBytes(const std::string& a, const std::string& b);

// The owner of the file at `path` and the user the run is, by name (or by
// number, where a user has none), when they are two users: most often a
// bulletin left root's by a run as root, for the line of a run refused it.
// Nothing when the run owns the file or an owner cannot be told (on
// Windows, where a file is refused by its permissions, not by whose it is).
struct Owners {
  std::string owner;
  std::string run;
};
std::optional<Owners> otherUsersFile(const std::string& path);

// Standard output or error (1 or 2) as a file, for the few checks that must
// not write through a name that leads to one of them; `unknown` when the
// system would not say.
FileId standardStreamId(int stream);

}  // namespace host
