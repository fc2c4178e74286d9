// Files on Windows, through Win32.  Names are code page 437 bytes, turned
// into UTF-16 with that code page rather than the system's ANSI one, so that
// a name reads on disk as it reads in the configuration.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_native.h"
#include "host/win32.h"

namespace host {

namespace {

std::intptr_t nativeOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::wstring wide(std::string_view bytes) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  // The first call, without a buffer, only measures and the second fills. As the size is given, no
  // terminating zero is counted.
  const int length = ::MultiByteToWideChar(437, 0, bytes.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(437, 0, bytes.data(), size, result.data(), length);
  return result;
}

// A character that code page 437 lacks comes out as a substitute, so such a name does not convert
// back to the same file.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(437, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(437, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

bool driveExists(char letter) {
  // Bit 0 stands for A, so 'c' gives index 2. The letter must be A to Z in either case; pathFor
  // makes sure of it with hasDriveLetter.
  const auto index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  return ((::GetLogicalDrives() >> index) & 1u) != 0;
}

// Windows itself tells a missing file from a missing directory, so the path matters for an invalid
// drive alone.
FileError fromError(DWORD error, std::string_view path) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return FileError::notFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return FileError::pathNotFound;
    case ERROR_ACCESS_DENIED: return FileError::accessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return FileError::sharingViolation;
    case ERROR_WRITE_PROTECT: return FileError::writeProtected;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return FileError::notReady;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return FileError::diskFull;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_CANNOT_MAKE: return FileError::tooManyFiles;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return FileError::badName;
    case ERROR_INVALID_DRIVE:
      // On a missing drive Q, "Q:\X" is reported as a path not found, and "Q:X", which has no
      // root, as an unavailable device.
      return hasDriveLetter(path) && rootedAfterDrive(path) ? FileError::pathNotFound
                                                            : FileError::deviceUnavailable;
    case ERROR_BAD_UNIT: return FileError::deviceUnavailable;
    case ERROR_WRITE_FAULT: return FileError::writeFault;
    case ERROR_OUT_OF_PAPER: return FileError::outOfPaper;
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_UNRECOGNIZED_MEDIA: return FileError::unknownMedia;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE: return FileError::deviceIo;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return FileError::outOfMemory;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE: return FileError::readerGone;
    default: return FileError::other;
  }
}

// `path` tells a missing drive from a missing directory.
Failure failure(DWORD error, std::string_view path = {}) {
  return {fromError(error, path), {static_cast<long>(error), {}}};
}

// Must come straight after the call that failed, since a later Windows call may replace the
// thread's last error.
Failure lastError(std::string_view path = {}) { return failure(::GetLastError(), path); }

DWORD desiredAccess(Access access) {
  switch (access) {
    case Access::read: return GENERIC_READ;
    case Access::write: return GENERIC_WRITE;
    case Access::readWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  // Reached only by a value outside the enumeration; it then asks for the least access.
  return GENERIC_READ;
}

// A file time counts steps of 100 nanoseconds, 10,000,000 to the second. 116,444,736,010,000,000
// gives 11,644,473,601 seconds, less 11,644,473,600 leaves 1. The cast to signed comes before the
// subtraction, so times before 1970 turn out negative.
std::int64_t secondsSince1970(std::uint64_t fileTime) {
  constexpr std::int64_t kFrom1601To1970 = 11'644'473'600;
  return static_cast<std::int64_t>(fileTime / 10'000'000) - kFrom1601To1970;
}

// As a DOS program in compatibility mode leaves the file to others.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

using native::Opened;
using native::Status;

Expected<Opened> open(const std::string& path, Access access, bool create) {
  // Backup semantics open a directory, to be refused as one.
  const HANDLE handle = ::CreateFileW(wide(path).c_str(), desiredAccess(access), kShareAll, nullptr,
                                      create ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError(path);
  // OPEN_ALWAYS succeeds either way and tells an existing file only by the last error, which has
  // to be read before another call changes it.
  const bool created = create && ::GetLastError() != ERROR_ALREADY_EXISTS;
  return Opened{nativeOf(handle), created};
}

// CreateFile follows a name's links itself, and a pipe's open never waits.
Expected<Opened> openShown(const std::string& path) { return open(path, Access::read, false); }

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// The mark is reported for the shared rules: Wine as root lets a write
// through.
Status statusOf(DWORD attributes, const FILETIME& written, FileId id) {
  // The identity keeps the file time in its full 100-nanosecond steps, while the status gets whole
  // seconds.
  id.modified = static_cast<std::int64_t>(joined(written.dwHighDateTime, written.dwLowDateTime));
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return Status{directory ? FileKind::directory : FileKind::regular,
                (attributes & FILE_ATTRIBUTE_READONLY) != 0, id,
                secondsSince1970(static_cast<std::uint64_t>(id.modified))};
}

Expected<Status> status(std::intptr_t native) {
  const auto handle = reinterpret_cast<HANDLE>(native);
  // Asked first, because GetFileInformationByHandle works on disk files and would fail for a
  // console or a pipe. Neither of those has an identity to report.
  switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR: return Status{FileKind::device, false, {}};
    case FILE_TYPE_PIPE: return Status{FileKind::fifo, false, {}};
    default: break;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return lastError();
  return statusOf(info.dwFileAttributes, info.ftLastWriteTime,
                  FileId{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow), true,
                         joined(info.nFileSizeHigh, info.nFileSizeLow)});
}

// The end of a pipe is its end of file.
Expected<std::size_t> read(std::intptr_t native, std::span<unsigned char> buffer, OVERLAPPED* at) {
  DWORD count = 0;
  if (!::ReadFile(reinterpret_cast<HANDLE>(native), buffer.data(), static_cast<DWORD>(buffer.size()), &count,
                  at)) {
    const DWORD error = ::GetLastError();
    // A read at a given offset reports the end of the file as an error, while a read from the
    // current position succeeds with a count of 0. Both come back as 0. A broken pipe is an end
    // only for a read without an offset.
    if (error == ERROR_HANDLE_EOF || (at == nullptr && error == ERROR_BROKEN_PIPE)) return std::size_t{0};
    return failure(error);
  }
  return std::size_t{count};
}

Expected<std::size_t> readSome(std::intptr_t native, std::span<unsigned char> buffer) {
  return read(native, buffer, nullptr);
}

Expected<std::size_t> readSomeAt(std::intptr_t native, std::uint64_t offset,
                                 std::span<unsigned char> buffer) {
  OVERLAPPED at{};
  // The offset is passed in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return read(native, buffer, &at);
}

// At most 1 MiB at once, which a console takes where it would refuse more.
Expected<std::size_t> writeSome(std::intptr_t native, std::span<const unsigned char> bytes) {
  DWORD count = 0;
  // The caller must go on from the returned count. For 2,500,000 bytes, two full calls take
  // 2,097,152 and a third is left with 402,848.
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
  if (!::WriteFile(reinterpret_cast<HANDLE>(native), bytes.data(), wanted, &count, nullptr))
    return lastError();
  return std::size_t{count};
}

Done truncate(std::intptr_t native) {
  const auto handle = reinterpret_cast<HANDLE>(native);
  LARGE_INTEGER start{};
  // SetEndOfFile cuts at the current position, so the position must go to the start first. The
  // next write then begins at 0 as well.
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return lastError();
  if (!::SetEndOfFile(handle)) return lastError();
  return {};
}

Done flush(std::intptr_t native) {
  // Windows asks for write access here, so a handle opened for reading alone fails.
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(native))) return lastError();
  return {};
}

Done close(std::intptr_t native) {
  if (!::CloseHandle(reinterpret_cast<HANDLE>(native))) return lastError();
  return {};
}

// Nothing is opened, so no file index: the identity stays unknown.
Expected<Status> statusByName(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return lastError(path);
  return statusOf(data.dwFileAttributes, data.ftLastWriteTime,
                  FileId{0, 0, false, joined(data.nFileSizeHigh, data.nFileSizeLow)});
}

Done rename(const native::Directory& directory, const std::string& fromName, const std::string& toName) {
  const std::string to = directory.pathOf(toName);
  // Without MOVEFILE_REPLACE_EXISTING an existing target would make the move fail. The error is
  // reported against the target's name.
  if (!::MoveFileExW(wide(directory.pathOf(fromName)).c_str(), wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError(to);
  }
  return {};
}

Done remove(const native::Directory& directory, const std::string& name) {
  const std::string path = directory.pathOf(name);
  // DeleteFile refuses a directory and a file marked read-only; both come back as failures.
  if (!::DeleteFileW(wide(path).c_str())) return lastError(path);
  return {};
}

// MOVEFILE_WRITE_THROUGH has put the rename on the disk already.
Done flushDirectory(const native::Directory&) { return {}; }

Expected<std::string> currentDirectory() {
  // The first call returns the size with the terminating zero, the second the length without it:
  // "C:\BBS" gives 7 and then 6. A second result not below the size means that the directory
  // changed to a longer name in between.
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return lastError();
  std::vector<wchar_t> buffer(size);
  const DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return lastError();
  return narrow(std::wstring_view(buffer.data(), length));
}

std::intptr_t standardHandle(int stream) {
  // Any number other than 1 gives standard error.
  return nativeOf(::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
}

FileId standardStream(int stream) {
  const auto handle = reinterpret_cast<HANDLE>(standardHandle(stream));
  // A process may have no standard handle at all, which shows as null. Only a stream redirected to
  // a disk file gets an identity.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK)
    return {};
  const auto disk = status(nativeOf(handle));
  return disk ? disk->id : FileId{};
}

// In English where the system has it, so that the detail line is plain
// ASCII; into a buffer of its own, as memory may be gone.
std::string_view systemMessage(long code) {
  // Every call writes over the same buffer, so the returned view holds only until the next call,
  // and two threads must not be in here together.
  static char message[512];
  // Message texts may hold inserts such as %1. No arguments are passed, so they have to be left as
  // they stand.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const auto id = static_cast<DWORD>(code);
  DWORD length = ::FormatMessageA(flags, nullptr, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), message,
                                  sizeof message, nullptr);
  // Where the English text is not installed, language 0 lets the system choose one.
  if (length == 0) length = ::FormatMessageA(flags, nullptr, id, 0, message, sizeof message, nullptr);
  // Without its line end and closing full stop, like strerror's texts.
  const std::string_view text(message, length);
  // "Access is denied.\r\n" becomes "Access is denied". When both look-ups fail the text is empty,
  // and the fixed words below are returned.
  const std::size_t end = text.find_last_not_of("\r\n .");
  if (end == std::string_view::npos) return "Unknown error";
  return text.substr(0, end + 1);
}

Expected<Opened> duplicate(std::intptr_t handle) {
  HANDLE held = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  // DUPLICATE_SAME_ACCESS makes the access argument of 0 count for nothing, and FALSE keeps child
  // processes from inheriting the copy. Both handles share one file position.
  if (!::DuplicateHandle(process, reinterpret_cast<HANDLE>(handle), process, &held, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return lastError();
  }
  return Opened{nativeOf(held), false};
}

}  // namespace

native::Calls native::platformCalls() {
  return {
      .open = open,
      .openShown = openShown,
      .status = status,
      .statusByName = statusByName,
      .readSome = readSome,
      .readSomeAt = readSomeAt,
      .writeSome = writeSome,
      .truncate = truncate,
      .flush = flush,
      .close = close,
      .duplicate = duplicate,
      .rename = rename,
      .remove = remove,
      .flushDirectory = flushDirectory,
      .currentDirectory = currentDirectory,
      .standardStream = standardStream,
      .standardHandle = standardHandle,
      .systemMessage = systemMessage,
  };
}

// Names are kept: Windows opens no file relative to a directory, and links
// need rights a board's account does not have.
Expected<HeldName> holdName(const std::string& path, bool) {
  const bool exists = ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const Failure failed = lastError(path);
    // A missing file is no failure, since the caller may be about to create it. A missing
    // directory or drive is one, and is reported now.
    if (failed.error != FileError::notFound) return failed;
  }
  return HeldName{HeldDirectory{}, native::baseOf(path), path, exists};
}

void native::releaseDirectory(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Expected<native::Opened> native::openHeldFile(const HeldName& name, Access access, bool create) {
  // Opened by its whole name, because holdName here returns a HeldDirectory that holds nothing.
  return open(name.text, access, create);
}

Expected<std::string> pathFor(std::string_view name) {
  // hasDriveLetter comes first, so that name[0] is read only when there is a letter to look at.
  return native::nameFor(name, '\\', hasDriveLetter(name) && !driveExists(name[0]),
                         "names a drive this system does not have");
}

Expected<std::string> absoluteName(std::string_view name) {
  const std::wstring wideName = wide(name);
  // Measured and then filled as in currentDirectory. The name is worked out from its text and the
  // current directory, so the file need not exist.
  const DWORD size = ::GetFullPathNameW(wideName.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Failure{FileError::other, {static_cast<long>(::GetLastError()), {}}};
  std::vector<wchar_t> full(size);
  const DWORD length = ::GetFullPathNameW(wideName.c_str(), size, full.data(), nullptr);
  // A result not below the size means that the current directory grew between the two calls.
  if (length == 0 || length >= size) return Failure{FileError::badName};
  return narrow(std::wstring_view(full.data(), length));
}

std::optional<Owners> otherUsersFile(const std::string&) { return std::nullopt; }

// The new file shares nothing but its rename: a live run's file refuses the
// open and is waited for (it is renamed away within moments); a leftover,
// which nobody holds, is taken over and emptied.
Expected<native::NewFile> native::openNewFile(const Directory& in, const std::string& name) {
  const std::string& directory = in.name;
  const std::wstring path = wide(directory + "\\" + name);
  // 200 attempts 50 milliseconds apart wait about 10 seconds for another run to let go of the
  // file.
  for (int attempt = 0; attempt < 200; ++attempt) {
    // FILE_SHARE_DELETE allows the rename while this handle is open, and leaving out read and
    // write sharing turns a second run away. FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and
    // not its target, so the check below can see it.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        ::Sleep(50);
        continue;
      }
      return failure(error, directory);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    // This has to come before the file is emptied. A second hard link would mean that another name
    // loses its contents too, and a directory or a link is not a leftover of this code.
    if (!::GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      ::CloseHandle(handle);
      return Failure{
          FileError::accessDenied,
          {0, "cannot be replaced: the name of its new file is taken by a file that is not this run's own"}};
    }
    // The handle was only just opened, so its position is 0 and this empties a leftover.
    if (!::SetEndOfFile(handle)) {
      // The error is read before CloseHandle can replace it.
      const Failure failed = lastError();
      ::CloseHandle(handle);
      return failed;
    }
    return native::NewFile{nativeOf(handle), name, true};
  }
  // Reached when every attempt met a sharing violation.
  return failure(ERROR_SHARING_VIOLATION, directory);
}

Done native::nameNewFile(const Directory&, NewFile&) { return {}; }

bool native::appendOnly(const Directory&) { return false; }

// The old file's read-only mark has refused the run already.
Done native::copyAttributes(std::intptr_t from, std::intptr_t to) {
  FILE_BASIC_INFO old{};
  if (!::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(from), FileBasicInfo, &old, sizeof old)) {
    return lastError();
  }
  // The times stay zero, which tells Windows to leave the new file's times as they are.
  FILE_BASIC_INFO made{};
  // Only these three attributes are carried over. An old file marked read-only and archive gives
  // archive alone.
  made.FileAttributes =
      old.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  // Attributes of 0 would mean "no change" and leave the hidden mark that openNewFile set.
  // FILE_ATTRIBUTE_NORMAL clears it.
  if (made.FileAttributes == 0) made.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(reinterpret_cast<HANDLE>(to), FileBasicInfo, &made, sizeof made)) {
    return lastError();
  }
  return {};
}

// A board showing the bulletin to a caller holds it open: no rename.
bool native::notOffered(Step step, const Reason& reason) {
  // A reason that carries a refusal text is not a system error code to be judged here.
  if (step != Step::rename || !reason.refusal.empty()) return false;
  // Replacing a file that another program holds open can fail with access denied as well as with a
  // sharing violation, so that code counts too.
  return reason.code == ERROR_SHARING_VIOLATION || reason.code == ERROR_LOCK_VIOLATION ||
         reason.code == ERROR_ACCESS_DENIED;
}

bool native::boundElsewhere(std::intptr_t, const std::string&) { return false; }

// A run ended from outside leaves its file for the next one to reuse.
void native::removeOnExit(const Directory&, const std::string&) {}

// There are no POSIX mode bits here: finalMode answers 0 and giveMode accepts any value without
// using it.
std::uint32_t native::finalMode(std::intptr_t) { return 0; }
Done native::giveMode(std::intptr_t, std::uint32_t) { return {}; }

}  // namespace host
