// Files on a Windows host, through Win32 itself.
//
// Windows keeps much of DOS: drive letters, the read-only attribute, sharing
// and lock violations under the DOS error numbers.  So GetLastError maps onto
// FileError almost one for one.  Names are code page 437 bytes, as everywhere
// in Zelvik, and are turned into UTF-16 with that code page rather than the
// system's ANSI one, so that a name reads on disk as it reads in the
// configuration.  No C library stream sits in between: every byte goes
// through ReadFile and WriteFile untranslated.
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

// A name in code page 437, as Zelvik's names are, in the system's UTF-16.
std::wstring wide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(437, 0, bytes.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(437, 0, bytes.data(), size, result.data(), length);
  return result;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(437, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(437, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

bool driveExists(char letter) {
  const auto index = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  return ((::GetLogicalDrives() >> index) & 1u) != 0;
}

// GetLastError in the words of the failure rules.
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

// The failure a system error code stands for, with the code for its words;
// `path` tells a missing drive from a missing directory.
Failure failure(DWORD error, std::string_view path = {}) {
  return {fromError(error, path), {static_cast<long>(error), {}}};
}

Failure lastError(std::string_view path = {}) { return failure(::GetLastError(), path); }

DWORD desiredAccess(Access access) {
  switch (access) {
    case Access::read: return GENERIC_READ;
    case Access::write: return GENERIC_WRITE;
    case Access::readWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// A FILETIME (100 ns steps since 1601) in seconds since 1970.
std::int64_t secondsSince1970(std::uint64_t fileTime) {
  constexpr std::int64_t kFrom1601To1970 = 11'644'473'600;
  return static_cast<std::int64_t>(fileTime / 10'000'000) - kFrom1601To1970;
}

// Both kinds of sharing granted, as a DOS program in compatibility mode
// leaves the file to others; only a holder that grants none keeps us out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

using native::Opened;
using native::Status;

Expected<Opened> open(const std::string& path, Access access, bool create) {
  // Backup semantics let a directory open, so that it is refused as a
  // directory rather than by whatever Windows happens to say of it.
  const HANDLE handle = ::CreateFileW(wide(path).c_str(), desiredAccess(access), kShareAll, nullptr,
                                      create ? OPEN_ALWAYS : OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError(path);
  // OPEN_ALWAYS says ERROR_ALREADY_EXISTS when it opened what was there.
  const bool created = create && ::GetLastError() != ERROR_ALREADY_EXISTS;
  return Opened{nativeOf(handle), created};
}

// CreateFile follows a name's links itself, and a pipe's open never waits.
Expected<Opened> openShown(const std::string& path) { return open(path, Access::read, false); }

std::uint64_t joined(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Windows refuses a write to a file with the read-only attribute itself, but
// not for every user (Wine running as root lets it through), so the mark is
// reported here for the shared rules to apply.
Status statusOf(DWORD attributes, const FILETIME& written, FileId id) {
  id.modified = static_cast<std::int64_t>(joined(written.dwHighDateTime, written.dwLowDateTime));
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return Status{directory ? FileKind::directory : FileKind::regular,
                (attributes & FILE_ATTRIBUTE_READONLY) != 0, id,
                secondsSince1970(static_cast<std::uint64_t>(id.modified))};
}

Expected<Status> status(std::intptr_t native) {
  const auto handle = reinterpret_cast<HANDLE>(native);
  // A console, a printer or a pipe has no file information to ask for.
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

Expected<std::size_t> readSome(std::intptr_t native, std::span<unsigned char> buffer) {
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(buffer.size());
  if (!::ReadFile(reinterpret_cast<HANDLE>(native), buffer.data(), wanted, &count, nullptr)) {
    const DWORD error = ::GetLastError();
    // The end of a pipe or a device is its end of file.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return std::size_t{0};
    return failure(error);
  }
  return std::size_t{count};
}

Expected<std::size_t> readSomeAt(std::intptr_t native, std::uint64_t offset,
                                 std::span<unsigned char> buffer) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(buffer.size());
  if (!::ReadFile(reinterpret_cast<HANDLE>(native), buffer.data(), wanted, &count, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return std::size_t{0};
    return failure(error);
  }
  return std::size_t{count};
}

// At most 1 MiB at once, which a console takes where it would refuse more.
Expected<std::size_t> writeSome(std::intptr_t native, std::span<const unsigned char> bytes) {
  DWORD count = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
  // A write that fails has taken nothing the caller may count on.
  if (!::WriteFile(reinterpret_cast<HANDLE>(native), bytes.data(), wanted, &count, nullptr))
    return lastError();
  return std::size_t{count};
}

Done truncate(std::intptr_t native) {
  const auto handle = reinterpret_cast<HANDLE>(native);
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) return lastError();
  if (!::SetEndOfFile(handle)) return lastError();
  return {};
}

Done flush(std::intptr_t native) {
  if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(native))) return lastError();
  return {};
}

Done close(std::intptr_t native) {
  if (!::CloseHandle(reinterpret_cast<HANDLE>(native))) return lastError();
  return {};
}

// By the attributes of the name, so that nothing is opened: no file index,
// so the identity stays unknown.
Expected<Status> statusByName(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return lastError(path);
  return statusOf(data.dwFileAttributes, data.ftLastWriteTime,
                  FileId{0, 0, false, joined(data.nFileSizeHigh, data.nFileSizeLow)});
}

// By name: Windows keeps no directory open for the replacement.
Done rename(const native::Directory& directory, const std::string& fromName, const std::string& toName) {
  const std::string to = directory.pathOf(toName);
  if (!::MoveFileExW(wide(directory.pathOf(fromName)).c_str(), wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError(to);
  }
  return {};
}

Done remove(const native::Directory& directory, const std::string& name) {
  const std::string path = directory.pathOf(name);
  if (!::DeleteFileW(wide(path).c_str())) return lastError(path);
  return {};
}

// MOVEFILE_WRITE_THROUGH has put the rename on the disk already.
Done flushDirectory(const native::Directory&) { return {}; }

Expected<std::string> currentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return lastError();
  std::vector<wchar_t> buffer(size);
  const DWORD length = ::GetCurrentDirectoryW(size, buffer.data());
  if (length == 0 || length >= size) return lastError();
  return narrow(std::wstring_view(buffer.data(), length));
}

std::intptr_t standardHandle(int stream) {
  return nativeOf(::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
}

FileId standardStream(int stream) {
  const HANDLE handle = ::GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK)
    return {};
  const auto disk = status(nativeOf(handle));
  return disk ? disk->id : FileId{};
}

// The system's message in English where the system has it, so that the
// detail line is plain ASCII, and the same in both programs; else in the
// user's language; else "Unknown error".  Into a buffer of its own, as
// memory may be gone.
std::string_view systemMessage(long code) {
  static char message[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const auto id = static_cast<DWORD>(code);
  DWORD length = ::FormatMessageA(flags, nullptr, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), message,
                                  sizeof message, nullptr);
  if (length == 0) length = ::FormatMessageA(flags, nullptr, id, 0, message, sizeof message, nullptr);
  // Without its line end and closing full stop, like strerror's texts.
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' ||
                        message[length - 1] == ' ' || message[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "Unknown error";
  return {message, length};
}

// Another handle of the same open file.
Expected<Opened> duplicate(std::intptr_t handle) {
  HANDLE held = nullptr;
  const HANDLE process = ::GetCurrentProcess();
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

// Names are kept on Windows, which opens no file relative to a directory,
// and links there need rights a board's account does not have: a name is
// taken as it is, and reached again by its text.
Expected<HeldName> holdName(const std::string& path, bool) {
  const bool exists = ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const Failure failed = lastError(path);
    if (failed.error != FileError::notFound) return failed;
  }
  return HeldName{HeldDirectory{}, native::baseOf(path), path, exists};
}

void native::releaseDirectory(std::intptr_t handle) { ::CloseHandle(reinterpret_cast<HANDLE>(handle)); }

Expected<native::Opened> native::openHeldFile(const HeldName& name, Access access, bool create) {
  return open(name.text, access, create);
}

Expected<std::string> pathFor(std::string_view name) {
  return native::nameFor(name, '\\', hasDriveLetter(name) && !driveExists(name[0]),
                         "names a drive this system does not have");
}

// A failure other than badName says why the directory cannot be reached.
Expected<std::string> absoluteName(std::string_view name) {
  const std::wstring wideName = wide(name);
  const DWORD size = ::GetFullPathNameW(wideName.c_str(), 0, nullptr, nullptr);
  if (size == 0) return Failure{FileError::other, {static_cast<long>(::GetLastError()), {}}};
  std::vector<wchar_t> full(size);
  const DWORD length = ::GetFullPathNameW(wideName.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return Failure{FileError::badName};
  return narrow(std::wstring_view(full.data(), length));
}

std::optional<Owners> otherUsersFile(const std::string&) { return std::nullopt; }

// The replacement's policies: the new file under its fixed name, held
// sharing nothing but its rename from its open to its rename, so that a
// second run waits for it and a leftover is one nobody holds; the old
// file's attributes; and the sharing that makes a board's open bulletin one
// to write in place.

// A live run's file refuses the open, and is waited for (it is renamed away
// within moments); a leftover, which nobody holds, is taken over and
// emptied.
Expected<native::NewFile> native::openNewFile(const Directory& in, const std::string& name) {
  const std::string& directory = in.name;
  const std::wstring path = wide(directory + "\\" + name);
  for (int attempt = 0; attempt < 200; ++attempt) {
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
    if (!::GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      ::CloseHandle(handle);
      return Failure{
          FileError::accessDenied,
          {0, "cannot be replaced: the name of its new file is taken by a file that is not this run's own"}};
    }
    if (!::SetEndOfFile(handle)) {
      const Failure failed = lastError();
      ::CloseHandle(handle);
      return failed;
    }
    return native::NewFile{nativeOf(handle), name, true};
  }
  return failure(ERROR_SHARING_VIOLATION, directory);
}

Done native::nameNewFile(const Directory&, NewFile&) { return {}; }

bool native::appendOnly(const Directory&) { return false; }

// A new file has the attributes a file made here gets; the old file's
// read-only mark has refused the run already, and its other attributes are
// put back.
Done native::copyAttributes(std::intptr_t from, std::intptr_t to) {
  FILE_BASIC_INFO old{};
  if (!::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(from), FileBasicInfo, &old, sizeof old)) {
    return lastError();
  }
  FILE_BASIC_INFO made{};
  made.FileAttributes =
      old.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (made.FileAttributes == 0) made.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(reinterpret_cast<HANDLE>(to), FileBasicInfo, &made, sizeof made)) {
    return lastError();
  }
  return {};
}

// Windows refuses the rename (as a sharing violation or access denied)
// while another program holds the old file open without letting it go: a
// board showing the bulletin to a caller.  The new bytes then go into the
// old file.
bool native::notOffered(Step step, const Reason& reason) {
  if (step != Step::rename || !reason.refusal.empty()) return false;
  return reason.code == ERROR_SHARING_VIOLATION || reason.code == ERROR_LOCK_VIOLATION ||
         reason.code == ERROR_ACCESS_DENIED;
}

// Nothing is mounted in two places that a board's account could make.
bool native::boundElsewhere(std::intptr_t, const std::string&) { return false; }

// A run's own end removes its file (the replacement rolls back); a run
// ended from outside leaves it for the next one, which reuses it.
void native::removeOnExit(const Directory&, const std::string&) {}

// Windows files have no mode beyond the attributes copied.
std::uint32_t native::finalMode(std::intptr_t) { return 0; }
Done native::giveMode(std::intptr_t, std::uint32_t) { return {}; }

}  // namespace host
