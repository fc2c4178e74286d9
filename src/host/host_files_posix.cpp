// Files on a POSIX host.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_native.h"
#include "host/posix_files.h"

namespace host {

using posix::again;

namespace {

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat info {};
  return again([&] { return ::stat(path.c_str(), &info); }) == 0 && S_ISDIR(info.st_mode);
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
  if (S_ISBLK(mode)) return FileKind::blockDevice;
  return FileKind::device;
}

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return again([&] { return ::stat(path.c_str(), &info); }) == 0 && S_ISREG(info.st_mode);
}

// Without O_NONBLOCK a FIFO or a device without data could hang the open;
// once open, the file is read and written like any other.  The names given
// here are final (finalName), so a link met now was put there since: it is
// not followed.  A lease another program holds on a disk file makes an open
// without delay fail with EWOULDBLOCK; the plain open then waits for the
// holder to give it up, as every other program's open does.
int openDescriptor(const std::string& path, int flags) {
  const int common = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  int descriptor = ::open(path.c_str(), flags | common | O_NONBLOCK, 0666);
  if (descriptor < 0 && errno == EWOULDBLOCK && isRegularFile(path)) {
    descriptor = ::open(path.c_str(), flags | common, 0666);
  }
  if (descriptor >= 0) {
    const int status = again([&] { return ::fcntl(descriptor, F_GETFL); });
    if (status >= 0) again([&] { return ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK); });
  }
  return descriptor;
}

}  // namespace

namespace posix {

// errno in the words of the failure rules, kept for the sysop's detail line.
// `path` is the name the call was given, for telling a missing file from a
// missing directory.
FileError fromErrno(int error, const std::string& path) {
  if (error == EINTR) return FileError::interrupted;
  switch (error) {
    case ENOENT: return isDirectory(parentOf(path)) ? FileError::notFound : FileError::pathNotFound;
    case ENOTDIR:
    case ELOOP: return FileError::pathNotFound;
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
    case ENFILE:
    case EMLINK: return FileError::tooManyFiles;
    case ENAMETOOLONG: return FileError::badName;
    // A disk that fails, and a network or FUSE mount that has gone away.
    case EIO:
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
    case ECONNABORTED:
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENOLINK:
    case EREMOTEIO: return FileError::deviceIo;
    case ENOMEDIUM: return FileError::notReady;
    case EMEDIUMTYPE: return FileError::unknownMedia;
    case ENXIO:
    case ENODEV: return FileError::deviceUnavailable;
    case ENOMEM: return FileError::outOfMemory;
    default: return FileError::other;
  }
}

// The failure an errno stands for, with the system's code for its words.
Outcome failure(int error, const std::string& path) { return {fromErrno(error, path), {error, {}}}; }

native::Opened opened(int descriptor, const std::string& path, bool created) {
  if (descriptor < 0) {
    const Outcome failed = failure(errno, path);
    return {File::kNoHandle, failed.error, false, failed.reason};
  }
  return {descriptor, FileError::none, created, {}};
}

native::Count counted(ssize_t count) {
  if (count < 0) {
    const Outcome failed = failure(errno);
    return {0, failed.error, failed.reason};
  }
  return {static_cast<std::size_t>(count), FileError::none, {}};
}

Outcome done(int result, const std::string& path) { return result == 0 ? Outcome{} : failure(errno, path); }

// The numbers of FUSE and of network file systems may name names rather
// than files, and one file may be shown under two devices there.
static bool numbersNameFiles(int descriptor) {
  struct statfs system {};
  if (again([&] { return ::fstatfs(descriptor, &system); }) != 0) return true;
  switch (static_cast<unsigned long>(system.f_type)) {
    case 0x65735546:  // FUSE
    case 0x6969:      // NFS
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x517B:      // SMB
      return false;
    default: return true;
  }
}

FileId idOf(int descriptor, const struct stat& info) {
  const auto modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          true,
          info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
          modified,
          numbersNameFiles(descriptor),
          false};
}

}  // namespace posix

using namespace posix;

namespace native::platform {

Opened open(const std::string& path, Access access, bool create) {
  const int flags = openFlags(access);
  if (!create) return opened(openDescriptor(path, flags), path, false);
  // Made here, or there already: O_EXCL tells which.
  const int made = openDescriptor(path, flags | O_CREAT | O_EXCL);
  if (made >= 0 || errno != EEXIST) return opened(made, path, made >= 0);
  return opened(openDescriptor(path, flags), path, false);
}

// Without O_NOFOLLOW, so that /dev/stdin, a link to /proc/self/fd/0, leads
// to a pipe too, whose link reads "pipe:[1234]" and names no file; without
// O_NONBLOCK, so that a FIFO waits for its writer rather than end at once.
Opened openShown(const std::string& path) {
  return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), path, false);
}

Status status(std::intptr_t handle) {
  struct stat info {};
  if (::fstat(static_cast<int>(handle), &info) != 0) {
    const Outcome failed = failure(errno);
    return {failed.error, FileKind::regular, false, {}, failed.reason};
  }
  const bool readOnlyMark = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return {FileError::none, kindOf(info.st_mode), readOnlyMark, idOf(static_cast<int>(handle), info), {}};
}

Count readSome(std::intptr_t handle, std::span<unsigned char> buffer) {
  return counted(::read(static_cast<int>(handle), buffer.data(), buffer.size()));
}

Count readSomeAt(std::intptr_t handle, std::uint64_t offset, std::span<unsigned char> buffer) {
  return counted(::pread(static_cast<int>(handle), buffer.data(), buffer.size(), static_cast<off_t>(offset)));
}

Count writeSome(std::intptr_t handle, std::span<const unsigned char> bytes) {
  return counted(::write(static_cast<int>(handle), bytes.data(), bytes.size()));
}

Outcome truncate(std::intptr_t handle) { return done(::ftruncate(static_cast<int>(handle), 0)); }

Outcome flush(std::intptr_t handle) { return done(::fsync(static_cast<int>(handle))); }

Outcome close(std::intptr_t handle) { return done(::close(static_cast<int>(handle))); }

Outcome rename(const std::string& from, const std::string& to) {
  return done(::rename(from.c_str(), to.c_str()), to);
}

Outcome remove(const std::string& path) { return done(::unlink(path.c_str()), path); }

Outcome flushDirectory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return failure(errno, directory);
  const Outcome flushed = done(::fsync(descriptor));
  ::close(descriptor);
  return flushed;
}

Directory currentDirectory() {
  std::array<char, PATH_MAX> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) != nullptr) return {buffer.data(), FileError::none, false, {}};
  const int error = errno;
  if (error == EINTR) return {"", FileError::interrupted, false, {}};
  if (error == ERANGE || error == ENAMETOOLONG) return {"", FileError::badName, true, {}};
  const Outcome failed = failure(error);
  return {"", failed.error, false, failed.reason};
}

// A stream the system will not say anything of may be any file.
FileId standardStream(int stream) {
  struct stat info {};
  if (again([&] { return ::fstat(stream, &info); }) != 0) {
    FileId unknown;
    unknown.unknown = true;
    return unknown;
  }
  if (!S_ISREG(info.st_mode)) return {};
  return idOf(stream, info);
}

Status statusAt(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const Outcome failed = failure(errno, path);
    return {failed.error, FileKind::regular, false, {}, failed.reason};
  }
  return {FileError::none, kindOf(info.st_mode), false, {}, {}};
}

Opened duplicate(std::intptr_t handle) {
  return opened(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 3), {}, false);
}

// strerror in the C locale the program runs in: plain ASCII, and a text of
// the C library's own, so no memory is taken.
std::string_view systemMessage(long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace native::platform

// No drives here at all.
Path pathFor(std::string_view name) { return native::pathWithoutDrives(name); }

namespace {

// PWD as `pwd -L` takes it: a name from the root without "." or "..", of
// the very directory the process is in.
bool namesTheCurrentDirectory(const char* logical) {
  if (logical == nullptr || logical[0] != '/') return false;
  const std::string name = logical;
  if (name.find("/./") != std::string::npos || name.find("/../") != std::string::npos) return false;
  if (name.ends_with("/.") || name.ends_with("/..")) return false;
  struct stat there {};
  struct stat here {};
  return again([&] { return ::stat(logical, &there); }) == 0 &&
         again([&] { return ::stat(".", &here); }) == 0 && there.st_dev == here.st_dev &&
         there.st_ino == here.st_ino;
}

}  // namespace

AbsoluteName absoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return {std::string(name), false, {}};
  std::string current;
  if (const char* logical = std::getenv("PWD"); namesTheCurrentDirectory(logical)) {
    current = logical;
  } else {
    const native::Directory physical = native::currentDirectoryName();
    if (physical.error != FileError::none) return {"", physical.tooLong, physical.reason};
    current = physical.name;
  }
  if (current.back() != '/') current += '/';
  return {current + std::string(name), false, {}};
}

}  // namespace host
