// The platform under Zelvik: files, the console and the process.
//
// Everything else in Zelvik sees the host only through this header.  Each
// platform has one file for its files and one for its console and process
// (host_files_posix.cpp, host_console_posix.cpp, ...), picked by CMake; the
// rules every host's files follow (which opens are refused, what a File is)
// are written once, in host_files.cpp, over the few native operations of
// host_native.h.  Native error codes are translated here, once, into
// FileError, the words in which the failure rules are written; which run-time
// error a FileError becomes depends on the file and the step and is decided
// in failure/file_errors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class [[nodiscard]] FileError{
    none,
    notFound,           // no file of that name, its directory exists
    pathNotFound,       // a directory part of the name does not exist
    accessDenied,       // refused for a reason other than sharing or locking
    sharingViolation,   // another holder's sharing mode or lock refuses it
    writeProtected,     // the medium is read-only
    diskFull,           // no room for more bytes
    tooManyFiles,       // no file handle or directory entry is free
    badName,            // the file system refuses the name itself
    deviceIo,           // a device reports an error (bad data, seek, read fault, ...)
    notReady,           // a drive without its medium
    unknownMedia,       // a medium whose format is not recognised
    deviceUnavailable,  // a drive or device that does not exist
    writeFault,         // a device reports a write fault
    outOfPaper,         // a printer out of paper
    outOfMemory,
    interrupted,  // a signal came first; the host calls again, unless its caller stops waiting (StopsWaiting)
    other,
};

enum class Access { read, write, readWrite };

// What a name turned out to be once it was opened.
enum class FileKind { regular, directory, device, blockDevice, fifo, socket };

// Why a file operation failed: the system's own code, or the words of a rule
// that refused the file, which then stand instead.
struct Reason {
  long code = 0;
  std::string_view refusal;
};

// The reason in words: the system's message ("Permission denied", "No space
// left on device": strerror on POSIX, the system's message on Windows) or
// the rule's ("Marked read-only, for every user").  Needs no memory, so
// that a run out of memory can say so too.
std::string_view reasonText(const Reason& reason);

// How an operation ended, and why it failed when it did.
struct [[nodiscard]] Outcome {
  FileError error = FileError::none;
  Reason reason = {};
  bool operator==(FileError other) const { return error == other; }
};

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

// An open file.  The native handle stays opaque; destroying an open File
// releases it without reporting anything, the way the end of a failed run does.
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
  // Gives up the handle without closing it.
  std::intptr_t release() {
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

struct [[nodiscard]] OpenResult {
  File file;
  FileError error = FileError::none;
  Reason reason = {};
};

struct [[nodiscard]] ReadResult {
  std::size_t count = 0;
  FileError error = FileError::none;
  Reason reason = {};
};

struct [[nodiscard]] LengthResult {
  std::uint64_t length = 0;
  FileError error = FileError::none;
  Reason reason = {};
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
// pathNotFound for "C:\dir").  Only the error is set when the name cannot be used.
struct [[nodiscard]] Path {
  std::string path;
  FileError error = FileError::none;
  Reason reason = {};
};
Path pathFor(std::string_view name);

// The name with the current drive and directory filled in, as long as the
// name rules count it.  The current directory is the one the sysop is in as
// the shell names it (PWD, when it names the same directory as "."), else
// the system's own name of it.  When that cannot be had, `name` is empty and
// `tooLong` tells whether it was too long for the system to give (otherwise
// the directory cannot be reached, for `reason`).
struct [[nodiscard]] AbsoluteName {
  std::string name;
  bool tooLong = false;
  Reason reason = {};
};
AbsoluteName absoluteName(std::string_view name);

// For a call that may wait (for a FIFO's writer, a terminal's bytes): asked
// after a signal interrupted the call, whether the caller stops waiting; the
// call then ends with FileError::interrupted.  Without one, a call is made
// again after every signal, as zelvik's reads must not fail for one.
using StopsWaiting = bool (*)();

// Opens an existing file; never creates, never truncates.  A directory is
// refused with accessDenied, and so is write access to a file marked
// read-only (on POSIX: no write permission bit at all), whoever runs Zelvik.
// A lease another program holds is waited for, as a plain open waits.
OpenResult openFile(const std::string& path, Access access);

// Opens a file for reading as any program that shows what it reads does:
// the system follows the links of the name (so /dev/stdin leads to whatever
// standard input is), and the open waits for a FIFO's writer, as `cat`
// waits.  A directory is refused as openFile refuses it.  For zelvik-view,
// which shows whatever file it is named; zelvik's own files are opened by
// openFile under their final names.
OpenResult openToShow(const std::string& name, StopsWaiting stopsWaiting);

// Creates a missing file as an ordinary empty file and opens it write-only.
// An existing file of that name is opened as it is, never emptied, and
// refused as openFile refuses it; a file made by this call is never judged
// read-only by the mode the umask gave it.
OpenResult createFile(const std::string& path);

// The name the system reaches `path` by, its symbolic links followed by the
// system itself, under its own rules (fs.protected_symlinks refuses a link
// of another user in a sticky directory, as for any program), for opening
// or replacing the file there.  For a missing file, the name it would have
// in its directory.  A loop, and a link that leads nowhere, are pathNotFound.
// With `refuseStrangersLinks`, a run as root refuses (accessDenied) a name
// any part of which is a link of another user, so that nobody can aim root's
// run at a file or a directory of root's.
Path finalName(const std::string& path, bool refuseStrangersLinks);

// What the final name `path` (finalName) is, without opening it; notFound
// when there is nothing of that name.
struct [[nodiscard]] KindResult {
  FileKind kind = FileKind::regular;
  FileError error = FileError::none;
  Reason reason = {};
};
KindResult kindAt(const std::string& path);

// Another handle of the same open file, which holds it open (so that its
// number is not given to another file) after the first is closed.
OpenResult holdOpen(const File& file);

// The length of a disk file; 0 for a device, a FIFO or a console.
LengthResult fileLength(const File& file);

// Reads up to buffer.size() bytes from the file's current position.  A count
// of 0 without an error is the physical end of the file.
ReadResult readNext(const File& file, std::span<unsigned char> buffer, StopsWaiting stopsWaiting = nullptr);

// Reads up to buffer.size() bytes at an absolute position, as many as the
// file holds there.
ReadResult readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer);

// Writes all the bytes at the current position, continuing after a write that
// the system takes in part.  `written` tells how many reached the file when
// the write fails.
Outcome writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written);

// Cuts a disk file to length 0; the position stays at its start.
Outcome truncateToZero(const File& file);

// Asks the system to put what the file holds on the disk itself.
Outcome flushFile(const File& file);

// Closes the file and reports what the system said; the File is empty after.
Outcome closeFile(File& file);

// Whether two names that FileId cannot tell apart (maybeSameFile) hold the
// same bytes; false when either cannot be read.
bool sameBytes(const std::string& a, const std::string& b);

// Standard output or error (1 or 2) as a file, for the few checks that must
// not write through a name that leads to one of them; `unknown` when the
// system would not say.
FileId standardStreamId(int stream);

// --- Console and process ---------------------------------------------------

// The start of a run: a standard input, output or error that is closed
// given the null device, so that no file of the run takes its place; break
// keys ignored, and the signals a closed output pipe or a file-size limit
// would send too, so that those become failed writes; a run never stopped
// for using a terminal it was started (or put) in the background of; a
// signal that ends the run made to give the console back first; whether
// standard input and output are the console found out once.  A console in
// the background is not the run's: it is written to as any file is.
void startConsole();
bool standardInputIsConsole();
bool standardOutputIsConsole();

// Clears the screen with the cursor at the top-left; nothing when standard
// output is not the console.
void clearScreen();

// One line in a PC text colour (0 to 15) on the console; on anything else the
// bytes and CR LF, without a colour.
void writeColouredLine(std::string_view text, int foreground, int background);

// Bytes to standard output as they are, unbuffered; the result is not checked.
void writeStandardOutput(std::string_view bytes);

// The same, checked: nothing when every byte was written, else why not, in
// the system's words (a full device, a pipe whose reader has gone).
std::string writeStandardOutputChecked(std::string_view bytes);

// Whether standard error shows on the same console as standard output, so
// that a line there would stand on the sysop's screen beside the report.
bool standardErrorSharesTheConsole();

// Bytes to standard error as they are; the result is not checked.
void writeStandardError(std::string_view bytes);

// Pauses briefly, discards the keys typed so far and waits for one key press,
// which is not shown.  Returns when the console goes away too, at once when
// the run is no longer in the console's foreground, and soon after the key
// however many more keys keep coming.
void waitForKey();

// Puts back the console colours as they were at the start.  The break keys
// and the signals stay as the run set them until the process ends, so that
// its last words are written whole.
void restoreConsole();

[[noreturn]] void exitProcess(int status);

}  // namespace host
