// Files on a POSIX host.
#include <pwd.h>
#include <sys/vfs.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/posix.h"

namespace host {

namespace posix {

// The error comes in as a value, so the stat made for ENOENT may overwrite errno without harm.
// Codes not listed become FileError::other.
FileError fromErrno(int error, const std::string& path) {
  if (error == EINTR) return FileError::interrupted;
  switch (error) {
    case ENOENT: {
      // ENOENT alone does not tell a missing file from a missing directory, so the directory part
      // is looked at. For "/data/x.txt", an existing /data gives notFound; if /data is missing or
      // is no directory, the answer is pathNotFound.
      const std::string directory(native::directoryOf(path));
      struct stat info {};
      const bool there = native::uninterrupted([&] { return ::stat(directory.c_str(), &info); }) == 0;
      return there && S_ISDIR(info.st_mode) ? FileError::notFound : FileError::pathNotFound;
    }
    case ENOTDIR:
    // ELOOP is also what an open with O_NOFOLLOW gives when the last part of the name is a
    // symbolic link.
    case ELOOP: return FileError::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return FileError::accessDenied;
    case ETXTBSY:
    case EBUSY:
    // On Linux EWOULDBLOCK has the same value, so an open refused because of a lease ends here
    // too.
    case EAGAIN:
    // No locks (NFS without its lock manager): a lock violation is nearest.
    case ENOLCK: return FileError::sharingViolation;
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
    case EPIPE: return FileError::readerGone;
    default: return FileError::other;
  }
}

// The raw errno travels beside the FileError, since several codes share one FileError and the
// system's own text needs the number.
Failure failure(int error, const std::string& path) { return {fromErrno(error, path), {error, {}}}; }

FileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  if (S_ISBLK(mode)) return FileKind::blockDevice;
  return FileKind::device;
}

// Does not follow a link, so a link to a regular file answers false. Any failure of the look-up
// answers false as well.
bool isRegularFile(int at, const std::string& path) {
  struct stat info {};
  return native::uninterrupted([&] { return ::fstatat(at, path.c_str(), &info, AT_SYMLINK_NOFOLLOW); }) ==
             0 &&
         S_ISREG(info.st_mode);
}

// Without O_NONBLOCK a FIFO or a device without data could hang the open.
// The names here are holdName's, so a link met now was put there since.  A
// lease on a disk file fails an open without delay (EWOULDBLOCK): the plain
// open then waits for its holder, as every other program's does.
int openDescriptor(int at, const std::string& path, int flags) {
  const int common = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  // The mode 0666 matters only with O_CREAT, and the process's umask is taken off it: umask 022
  // gives 0644.
  int descriptor = ::openat(at, path.c_str(), flags | common | O_NONBLOCK, 0666);
  // Only a regular file is opened again without O_NONBLOCK, because on a FIFO or a device that
  // open could wait without end.
  if (descriptor < 0 && errno == EWOULDBLOCK && isRegularFile(at, path)) {
    descriptor = ::openat(at, path.c_str(), flags | common, 0666);
  }
  if (descriptor >= 0) {
    // O_NONBLOCK stays on the open file after the open. Left there, a read from an empty pipe
    // would fail with EAGAIN where it should wait for data.
    const int status = native::uninterrupted([&] { return ::fcntl(descriptor, F_GETFL); });
    if (status >= 0)
      native::uninterrupted([&] { return ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK); });
  }
  return descriptor;
}

// Reads errno, so it must come straight after the system call, as must counted and done; anything
// run in between could change the value.
Expected<native::Opened> opened(int descriptor, const std::string& path, bool created) {
  if (descriptor < 0) return failure(errno, path);
  return native::Opened{descriptor, created};
}

// A count of 0 is passed on as a success; from a read of a regular file it means the end.
Expected<std::size_t> counted(ssize_t count) {
  if (count < 0) return failure(errno);
  return static_cast<std::size_t>(count);
}

Done done(int result, const std::string& path) {
  if (result != 0) return failure(errno, path);
  return {};
}

// On these network and user-space systems the inode number is not relied on to tell files apart.
// When the system cannot be asked, the answer is true.
bool numbersNameFiles(int descriptor) {
  struct statfs system {};
  if (native::uninterrupted([&] { return ::fstatfs(descriptor, &system); }) != 0) return true;
  // The cast keeps constants with the top bit set, such as 0xFF534D42, equal to f_type where that
  // is a signed 32-bit number.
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

// A negative descriptor means the file was looked up by name; there is then no open file to ask
// about its file system, and the number is taken as good.
FileId idOf(int descriptor, const struct stat& info) {
  // In nanoseconds: 5 seconds and 20 nanoseconds give 5,000,000,020. The cast comes first so that
  // the product is worked out in 64 bits.
  const auto modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return {static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          true,
          info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0,
          modified,
          descriptor < 0 || numbersNameFiles(descriptor),
          false};
}

}  // namespace posix

using namespace posix;

namespace {

using native::Opened;
using native::Status;

// `name`, the whole name, is what the failure rules are told.
Expected<Opened> openIn(int at, const std::string& path, const std::string& name, Access access,
                        bool create) {
  // The order must match the values of Access: read, write, readWrite.
  constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};  // by Access
  const int flags = kFlags[static_cast<int>(access)];
  if (!create) return opened(openDescriptor(at, path, flags), name, false);
  // O_EXCL tells whether this open made it.
  const int made = openDescriptor(at, path, flags | O_CREAT | O_EXCL);
  if (made >= 0 || errno != EEXIST) return opened(made, name, made >= 0);
  return opened(openDescriptor(at, path, flags), name, false);
}

Expected<Opened> open(const std::string& path, Access access, bool create) {
  return openIn(AT_FDCWD, path, path, access, create);
}

// Without O_NOFOLLOW, so that /dev/stdin, a link to /proc/self/fd/0, leads
// to a pipe too, whose link reads "pipe:[1234]" and names no file; without
// O_NONBLOCK, so that a FIFO waits for its writer rather than end at once.
Expected<Opened> openShown(const std::string& path) {
  return opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY), path, false);
}

Status statusOf(int descriptor, const struct stat& info) {
  // The mark is set only when nobody has a write bit: 0444 is read-only, 0644 and 0464 are not. It
  // comes from the mode alone, so root sees it as well.
  const bool readOnlyMark = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  return Status{kindOf(info.st_mode), readOnlyMark, idOf(descriptor, info),
                static_cast<std::int64_t>(info.st_mtim.tv_sec)};
}

Expected<Status> status(std::intptr_t handle) {
  struct stat info {};
  if (::fstat(static_cast<int>(handle), &info) != 0) return failure(errno);
  return statusOf(static_cast<int>(handle), info);
}

Expected<Status> statusByName(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failure(errno, path);
  // The -1 tells idOf that no descriptor is open. stat follows links, so this describes the file a
  // link leads to.
  return statusOf(-1, info);
}

Expected<std::size_t> readSome(std::intptr_t handle, std::span<unsigned char> buffer) {
  // May return fewer bytes than asked. An interrupted call is not repeated here but handed back as
  // FileError::interrupted.
  return counted(::read(static_cast<int>(handle), buffer.data(), buffer.size()));
}

Expected<std::size_t> readSomeAt(std::intptr_t handle, std::uint64_t offset,
                                 std::span<unsigned char> buffer) {
  // pread leaves the file's own position alone, so this can be mixed with readSome.
  return counted(::pread(static_cast<int>(handle), buffer.data(), buffer.size(), static_cast<off_t>(offset)));
}

Expected<std::size_t> writeSome(std::intptr_t handle, std::span<const unsigned char> bytes) {
  return counted(::write(static_cast<int>(handle), bytes.data(), bytes.size()));
}

Done truncate(std::intptr_t handle) { return done(::ftruncate(static_cast<int>(handle), 0)); }
Done flush(std::intptr_t handle) { return done(::fsync(static_cast<int>(handle))); }
// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit a file opened since under the same number.
Done close(std::intptr_t handle) { return done(::close(static_cast<int>(handle))); }

Done rename(const native::Directory& directory, const std::string& from, const std::string& to) {
  const int in = static_cast<int>(directory.handle);
  if (::renameat(in, from.c_str(), in, to.c_str()) == 0) return {};
  // Saved first, because pathOf builds a string and may change errno.
  const int error = errno;
  return failure(error, directory.pathOf(to));
}

Done remove(const native::Directory& directory, const std::string& name) {
  // Nothing is allocated unless it fails: a rollback may come while the run
  // ends for want of memory.
  if (::unlinkat(static_cast<int>(directory.handle), name.c_str(), 0) == 0) return {};
  const int error = errno;
  return failure(error, directory.pathOf(name));
}

// An O_PATH handle takes no flush: the directory is opened for reading first.
Done flushDirectory(const native::Directory& directory) {
  const int descriptor =
      ::openat(static_cast<int>(directory.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return failure(errno, directory.name);
  // The result, errno included, is taken before the close, which could overwrite it.
  const Done flushed = done(::fsync(descriptor));
  ::close(descriptor);
  return flushed;
}

Expected<std::string> currentDirectory() {
  std::array<char, PATH_MAX> buffer{};
  if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
  const int error = errno;
  // Both mean that the name is too long for the buffer or the system. Other errors, such as ENOENT
  // for a directory that has been removed, keep their own meaning.
  if (error == ERANGE || error == ENAMETOOLONG) return Failure{FileError::badName};
  return failure(error);
}

FileId standardStream(int stream) {
  struct stat info {};
  // A stream that cannot be examined is marked unknown, which is different from the empty identity
  // of a terminal or a pipe below.
  if (native::uninterrupted([&] { return ::fstat(stream, &info); }) != 0) return FileId{.unknown = true};
  if (!S_ISREG(info.st_mode)) return {};
  return idOf(stream, info);
}

Expected<Opened> duplicate(std::intptr_t handle) {
  // The 3 asks for the lowest free descriptor from 3 up, so the copy does not land on a standard
  // stream's number even if that one is closed. The copy shares its file position with the
  // original.
  return opened(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 3), {}, false);
}

std::intptr_t standardHandle(int stream) { return stream; }

// strerror in the C locale: plain ASCII, and no memory is taken.
std::string_view systemMessage(long code) { return std::strerror(static_cast<int>(code)); }

// PWD as `pwd -L` takes it: a name from the root without "." or "..", of
// the very directory the process is in.
bool namesTheCurrentDirectory(const char* logical) {
  if (logical == nullptr || logical[0] != '/') return false;
  const std::string name = logical;
  // Looks for whole parts only: "/home/a/../b" and "/home/a/.." are refused, "/home/a.b" is not.
  if (name.find("/./") != std::string::npos || name.find("/../") != std::string::npos ||
      name.ends_with("/.") || name.ends_with("/.."))
    return false;
  struct stat there {};
  struct stat here {};
  // PWD is only an environment variable and may be out of date, so both names must lead to the
  // same node.
  return native::uninterrupted([&] { return ::stat(logical, &there); }) == 0 &&
         native::uninterrupted([&] { return ::stat(".", &here); }) == 0 && sameNode(there, here);
}

std::string userName(uid_t user) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // An entry too large for the buffer, or a user without one, falls back to the number, such as
  // "1000". The name lies in the buffer and is copied into the result before that goes.
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return std::to_string(user);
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

Expected<native::Opened> native::openHeldFile(const HeldName& name, Access access, bool create) {
  // With a held directory the last part is opened relative to it, so renaming a directory above it
  // meanwhile does not lead elsewhere. The full text then serves only for error reports.
  if (!name.directory.isOpen()) return openIn(AT_FDCWD, name.text, name.text, access, create);
  return openIn(static_cast<int>(name.directory.native()), name.last, name.text, access, create);
}

Expected<std::string> pathFor(std::string_view name) { return native::pathWithoutDrives(name); }

Expected<std::string> absoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::string(name);
  std::string current;
  // PWD is preferred because it keeps the links the user came through, where getcwd gives the
  // resolved path.
  if (const char* logical = std::getenv("PWD"); namesTheCurrentDirectory(logical)) {
    current = logical;
  } else {
    auto physical = native::currentDirectoryName();
    if (!physical) return physical.failure();
    current = std::move(*physical);
  }
  // Keeps the root from giving two slashes: "/" and "news.txt" make "/news.txt".
  if (current.back() != '/') current += '/';
  return current + std::string(name);
}

std::optional<Owners> otherUsersFile(const std::string& path) {
  struct stat status {};
  // A file that cannot be looked at counts as having no other owner. The effective user is
  // compared, since new files are made under that one.
  if (::stat(path.c_str(), &status) != 0 || status.st_uid == ::geteuid()) return std::nullopt;
  return Owners{userName(status.st_uid), userName(::geteuid())};
}

}  // namespace host
