// Files on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "host/host_native.h"

namespace host {

namespace {

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// errno in the words of the failure rules, kept for the sysop's detail line.
FileError fromErrno(int error, const std::string& path) {
  native::noteSystemError(error);
  switch (error) {
    case ENOENT: return isDirectory(parentOf(path)) ? FileError::notFound : FileError::pathNotFound;
    case ENOTDIR: return FileError::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return FileError::accessDenied;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return FileError::sharingViolation;
    case EROFS: return FileError::writeProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::diskFull;
    case EMFILE:
    case ENFILE: return FileError::tooManyFiles;
    case ENAMETOOLONG: return FileError::badName;
    case EIO: return FileError::deviceIo;
    case ENOMEDIUM: return FileError::notReady;
    case EMEDIUMTYPE: return FileError::unknownMedia;
    case ENXIO:
    case ENODEV: return FileError::deviceUnavailable;
    case ENOMEM: return FileError::outOfMemory;
    default: return FileError::other;
  }
}

int openFlags(Access access) {
  switch (access) {
    case Access::read: return O_RDONLY;
    case Access::write: return O_WRONLY;
    case Access::readWrite: return O_RDWR;
  }
  return O_RDONLY;
}

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::device;
}

// Without O_NONBLOCK a FIFO or a device without data could hang the open;
// once open, the file is read and written like any other.
int openDescriptor(const std::string& path, int flags) {
  const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor >= 0) {
    const int status = ::fcntl(descriptor, F_GETFL);
    if (status >= 0) ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
  }
  return descriptor;
}

native::Opened opened(int descriptor, const std::string& path, bool created) {
  if (descriptor < 0) return {File::kNoHandle, fromErrno(errno, path), false};
  return {descriptor, FileError::none, created};
}

}  // namespace

namespace native {

Opened open(const std::string& path, Access access, bool create) {
  const int flags = openFlags(access);
  if (!create) return opened(openDescriptor(path, flags), path, false);
  // Made here, or there already: O_EXCL tells which.
  const int made = openDescriptor(path, flags | O_CREAT | O_EXCL);
  if (made >= 0 || errno != EEXIST) return opened(made, path, made >= 0);
  const int existing = openDescriptor(path, flags);
  if (existing >= 0 || errno != ENOENT) return opened(existing, path, false);
  // A symbolic link to a file that is not there yet: the file is made at the
  // link's target.
  return opened(openDescriptor(path, flags | O_CREAT), path, true);
}

Status status(std::intptr_t handle) {
  struct stat info {};
  if (::fstat(static_cast<int>(handle), &info) != 0)
    return {fromErrno(errno, ""), FileKind::regular, false, {}};
  const bool readOnlyMark = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  const FileId id{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
  return {FileError::none, kindOf(info.st_mode), readOnlyMark, id};
}

FileError close(std::intptr_t handle) {
  if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return fromErrno(errno, "");
  return FileError::none;
}

Written writeSome(std::intptr_t handle, std::span<const unsigned char> bytes) {
  for (;;) {
    const ssize_t count = ::write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (count >= 0) return {static_cast<std::size_t>(count), FileError::none};
    if (errno != EINTR) return {0, fromErrno(errno, "")};
  }
}

// strerror in the C locale the program runs in: plain ASCII, and a text of
// the C library's own, so no memory is taken.
std::string_view systemMessage(long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace native

// No drives here at all.
HostName hostName(std::string_view name) {
  return native::nameFor(name, '/', hasDriveLetter(name),
                         "starts with a drive letter, and this system has no drives");
}

std::optional<std::string> absoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::string(name);
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
  std::string current = buffer;
  if (current.back() != '/') current += '/';
  return current + std::string(name);
}

LengthResult fileLength(const File& file) {
  struct stat info {};
  if (::fstat(static_cast<int>(file.native()), &info) != 0) return {0, fromErrno(errno, "")};
  return {info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0, FileError::none};
}

ReadResult readNext(const File& file, std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t count = ::read(static_cast<int>(file.native()), buffer.data(), buffer.size());
    if (count >= 0) return {static_cast<std::size_t>(count), FileError::none};
    if (errno != EINTR) return {0, fromErrno(errno, "")};
  }
}

ReadResult readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::pread(static_cast<int>(file.native()), buffer.data() + total,
                                  buffer.size() - total, static_cast<off_t>(offset + total));
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return {total, fromErrno(errno, "")};
    }
    total += static_cast<std::size_t>(count);
  }
  return {total, FileError::none};
}

FileError truncateToZero(const File& file) {
  if (::ftruncate(static_cast<int>(file.native()), 0) != 0) return fromErrno(errno, "");
  return FileError::none;
}

}  // namespace host
