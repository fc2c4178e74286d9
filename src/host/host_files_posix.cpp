// Files on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <string>

#include "host/host.h"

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

// errno in the words of the failure rules.
FileError fromErrno(int error, const std::string& path) {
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

// A file is usable as Zelvik's when it is no directory and, for writing, not
// marked read-only: a file without any write permission bit is read-only for
// everybody, root included, as a read-only mark would be.
OpenResult checkedOpen(int descriptor, Access access) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    ::close(descriptor);
    return {File{}, fromErrno(error, "")};
  }
  const bool readOnlyMark = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (S_ISDIR(info.st_mode) || (access != Access::read && readOnlyMark && !S_ISCHR(info.st_mode))) {
    ::close(descriptor);
    return {File{}, FileError::accessDenied};
  }
  return {File{descriptor, S_ISCHR(info.st_mode)}, FileError::none};
}

}  // namespace

File::File(File&& other) noexcept : native_(other.native_), device_(other.device_) {
  other.native_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) ::close(static_cast<int>(native_));
    native_ = other.native_;
    device_ = other.device_;
    other.native_ = kNoHandle;
  }
  return *this;
}

File::~File() {
  if (isOpen()) ::close(static_cast<int>(native_));
}

HostName hostName(std::string_view name) {
  // No drives here: "C:name" would need drive C's current directory, and
  // "C:\dir" names a directory that cannot exist.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    const bool rooted = name.size() > 2 && (name[2] == '\\' || name[2] == '/');
    return {"", rooted ? FileError::pathNotFound : FileError::deviceUnavailable};
  }
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return {path, FileError::none};
}

std::string absoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::string(name);
  char buffer[PATH_MAX];
  std::string current = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
  if (current.back() != '/') current += '/';
  return current + std::string(name);
}

OpenResult openFile(const std::string& path, Access access) {
  // O_NONBLOCK keeps a FIFO or a device without data from hanging the open.
  const int descriptor = ::open(path.c_str(), openFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return {File{}, fromErrno(errno, path)};
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return checkedOpen(descriptor, access);
}

OpenResult createFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (descriptor < 0) return {File{}, fromErrno(errno, path)};
  return checkedOpen(descriptor, Access::write);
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

FileError writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const ssize_t count =
        ::write(static_cast<int>(file.native()), bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fromErrno(errno, "");
    }
    if (count == 0) return FileError::diskFull;
    written += static_cast<std::size_t>(count);
  }
  return FileError::none;
}

FileError truncateToZero(const File& file) {
  if (file.isDevice()) return FileError::none;
  if (::ftruncate(static_cast<int>(file.native()), 0) != 0) return fromErrno(errno, "");
  return FileError::none;
}

FileError closeFile(File& file) {
  const int descriptor = static_cast<int>(file.release());
  if (::close(descriptor) != 0 && errno != EINTR) return fromErrno(errno, "");
  return FileError::none;
}

}  // namespace host
