// The file rules every host shares, over the native operations of each.
//
// A file is usable as Zelvik's when it is no directory and, for writing, not
// marked read-only: a read-only mark binds everybody, root included, the way
// DOS honoured it.  A file this run has just made is its own, whatever mode
// the umask gave it; only a file that was there before can be marked.
#include <utility>

#include "host/host_native.h"

namespace host {

namespace {

long lastSystemError = 0;
std::string_view lastRefusal;

OpenResult checked(native::Opened opened, Access access) {
  if (opened.error != FileError::none) return {File{}, opened.error};
  const native::Status status = native::status(opened.handle);
  FileError refusal = status.error;
  if (refusal == FileError::none) {
    const bool markBinds = access != Access::read && status.kind == FileKind::regular && !opened.created;
    if (status.kind == FileKind::directory) {
      refusal = FileError::accessDenied;
      native::noteRefusal("Is a directory");
    } else if (markBinds && status.readOnlyMark) {
      refusal = FileError::accessDenied;
      native::noteRefusal("Marked read-only, for every user");
    }
  }
  if (refusal != FileError::none) {
    static_cast<void>(native::close(opened.handle));
    return {File{}, refusal};
  }
  return {File{opened.handle, status.kind, status.id}, FileError::none};
}

}  // namespace

File::File(File&& other) noexcept : native_(other.native_), kind_(other.kind_), id_(other.id_) {
  other.native_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) static_cast<void>(native::close(native_));
    native_ = std::exchange(other.native_, kNoHandle);
    kind_ = other.kind_;
    id_ = other.id_;
  }
  return *this;
}

File::~File() {
  if (isOpen()) static_cast<void>(native::close(native_));
}

OpenResult openFile(const std::string& path, Access access) {
  return checked(native::open(path, access, false), access);
}

OpenResult createFile(const std::string& path) {
  return checked(native::open(path, Access::write, true), Access::write);
}

FileError closeFile(File& file) { return native::close(file.release()); }

// A write the system takes in part is continued; one that takes nothing,
// without saying why, has met a full disk.
FileError writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const native::Written some = native::writeSome(file.native(), bytes.subspan(written));
    written += some.count;
    if (some.error != FileError::none) return some.error;
    if (some.count == 0) return FileError::diskFull;
  }
  return FileError::none;
}

HostName native::nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why) {
  // "C:name" needs drive C's current directory; "C:\dir" names a directory
  // that cannot exist without the drive.
  if (missingDrive) {
    noteRefusal(why);
    return {"", rootedAfterDrive(name) ? FileError::pathNotFound : FileError::deviceUnavailable};
  }
  std::string path(name);
  for (char& c : path) {
    if (c == '/' || c == '\\') c = separator;
  }
  return {path, FileError::none};
}

std::string_view lastFailureReason() {
  return lastRefusal.empty() ? native::systemMessage(lastSystemError) : lastRefusal;
}

void native::noteSystemError(long code) {
  lastSystemError = code;
  lastRefusal = {};
}

void native::noteRefusal(std::string_view reason) { lastRefusal = reason; }

}  // namespace host
