// The file rules every host shares, over the primitives of each.
//
// A file is usable as Zelvik's when it is no directory and, for writing, not
// marked read-only: a read-only mark binds everybody, root included, the way
// DOS honoured it.  A file this run has just made is its own, whatever mode
// the umask gave it; only a file that was there before can be marked.
//
// Every call a signal interrupts is made again, here and nowhere else, but a
// close, after which the handle is gone all the same, and a call that waits
// once its caller says it stops waiting (StopsWaiting).
#include <array>
#include <utility>

#include "host/host_native.h"

namespace host {

using native::uninterrupted;

namespace {

// A rule's own words for a refusal.
Reason refused(std::string_view words) { return {0, words}; }

OpenResult checked(native::Opened opened, Access access) {
  if (opened.error != FileError::none) return {File{}, opened.error, opened.reason};
  const native::Status status = uninterrupted([&] { return native::calls().status(opened.handle); });
  Outcome refusal{status.error, status.reason};
  if (refusal.error == FileError::none) {
    const bool markBinds = access != Access::read && status.kind == FileKind::regular && !opened.created;
    if (status.kind == FileKind::directory) {
      refusal = {FileError::accessDenied, refused("Is a directory")};
    } else if (markBinds && status.readOnlyMark) {
      refusal = {FileError::accessDenied, refused("Marked read-only, for every user")};
    }
  }
  if (refusal.error != FileError::none) {
    static_cast<void>(native::calls().close(opened.handle));
    return {File{}, refusal.error, refusal.reason};
  }
  return {File{opened.handle, status.kind, status.id}, FileError::none, {}};
}

}  // namespace

File::File(File&& other) noexcept : native_(other.native_), kind_(other.kind_), id_(other.id_) {
  other.native_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) static_cast<void>(native::calls().close(native_));
    native_ = std::exchange(other.native_, kNoHandle);
    kind_ = other.kind_;
    id_ = other.id_;
  }
  return *this;
}

File::~File() {
  if (isOpen()) static_cast<void>(native::calls().close(native_));
}

OpenResult openFile(const std::string& path, Access access) {
  return checked(uninterrupted([&] { return native::calls().open(path, access, false); }), access);
}

OpenResult openToShow(const std::string& name, StopsWaiting stopsWaiting) {
  return checked(uninterrupted([&] { return native::calls().openShown(name); }, stopsWaiting), Access::read);
}

OpenResult createFile(const std::string& path) {
  return checked(uninterrupted([&] { return native::calls().open(path, Access::write, true); }),
                 Access::write);
}

Path finalName(const std::string& path, bool refuseStrangersLinks) {
  return uninterrupted([&] { return native::calls().resolve(path, refuseStrangersLinks); });
}

KindResult kindAt(const std::string& path) {
  const native::Status status = uninterrupted([&] { return native::calls().statusAt(path); });
  return {status.kind, status.error, status.reason};
}

OpenResult holdOpen(const File& file) {
  const native::Opened held = uninterrupted([&] { return native::calls().duplicate(file.native()); });
  if (held.error != FileError::none) return {File{}, held.error, held.reason};
  return {File{held.handle, file.kind(), file.id()}, FileError::none, {}};
}

LengthResult fileLength(const File& file) {
  const native::Status status = uninterrupted([&] { return native::calls().status(file.native()); });
  if (status.error != FileError::none) return {0, status.error, status.reason};
  return {status.kind == FileKind::regular ? status.id.length : 0, FileError::none, {}};
}

ReadResult readNext(const File& file, std::span<unsigned char> buffer, StopsWaiting stopsWaiting) {
  const native::Count read =
      uninterrupted([&] { return native::calls().readSome(file.native(), buffer); }, stopsWaiting);
  return {read.count, read.error, read.reason};
}

// A read the system answers in part is continued up to the end of the file.
ReadResult readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const native::Count read = uninterrupted(
        [&] { return native::calls().readSomeAt(file.native(), offset + total, buffer.subspan(total)); });
    if (read.error != FileError::none) return {total, read.error, read.reason};
    if (read.count == 0) break;
    total += read.count;
  }
  return {total, FileError::none, {}};
}

// A write the system takes in part is continued; one that takes nothing,
// without saying why, has met a full disk.
Outcome writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written) {
  written = 0;
  while (written < bytes.size()) {
    const native::Count some =
        uninterrupted([&] { return native::calls().writeSome(file.native(), bytes.subspan(written)); });
    written += some.count;
    if (some.error != FileError::none) return {some.error, some.reason};
    if (some.count == 0) return {FileError::diskFull, refused("the system took none of the bytes")};
  }
  return {};
}

Outcome truncateToZero(const File& file) {
  return uninterrupted([&] { return native::calls().truncate(file.native()); });
}

Outcome flushFile(const File& file) {
  return uninterrupted([&] { return native::calls().flush(file.native()); });
}

Outcome closeFile(File& file) {
  const Outcome closed = native::calls().close(file.release());
  return closed.error == FileError::interrupted ? Outcome{} : closed;
}

bool sameBytes(const std::string& a, const std::string& b) {
  OpenResult first = openFile(a, Access::read);
  OpenResult second = openFile(b, Access::read);
  if (first.error != FileError::none || second.error != FileError::none) return false;
  std::array<unsigned char, 16384> one{};
  std::array<unsigned char, 16384> other{};
  for (std::uint64_t at = 0;; at += one.size()) {
    const ReadResult x = readAt(first.file, at, one);
    const ReadResult y = readAt(second.file, at, other);
    if (x.error != FileError::none || y.error != FileError::none || x.count != y.count) return false;
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(x.count), other.begin()))
      return false;
    if (x.count < one.size()) return true;
  }
}

FileId standardStreamId(int stream) { return native::calls().standardStream(stream); }

Path native::nameFor(std::string_view name, char separator, bool missingDrive, std::string_view why) {
  // "C:name" needs drive C's current directory; "C:\dir" names a directory
  // that cannot exist without the drive.
  if (missingDrive) {
    return {"", rootedAfterDrive(name) ? FileError::pathNotFound : FileError::deviceUnavailable, {0, why}};
  }
  std::string path(name);
  for (char& c : path) {
    if (c == '/' || c == '\\') c = separator;
  }
  return {path, FileError::none, {}};
}

native::Calls& native::calls() {
  static Calls table{
      .open = platform::open,
      .openShown = platform::openShown,
      .status = platform::status,
      .readSome = platform::readSome,
      .readSomeAt = platform::readSomeAt,
      .writeSome = platform::writeSome,
      .truncate = platform::truncate,
      .flush = platform::flush,
      .close = platform::close,
      .statusAt = platform::statusAt,
      .duplicate = platform::duplicate,
      .resolve = platform::resolve,
      .openNewFile = platform::openNewFile,
      .copyAttributes = platform::copyAttributes,
      .boundElsewhere = platform::boundElsewhere,
      .rename = platform::rename,
      .remove = platform::remove,
      .flushDirectory = platform::flushDirectory,
      .currentDirectory = platform::currentDirectory,
      .standardStream = platform::standardStream,
      .systemMessage = platform::systemMessage,
  };
  return table;
}

native::Directory native::currentDirectoryName() {
  return uninterrupted([] { return calls().currentDirectory(); });
}

Path native::pathWithoutDrives(std::string_view name) {
  return nameFor(name, '/', hasDriveLetter(name),
                 "starts with a drive letter, and this system has no drives");
}

std::string_view reasonText(const Reason& reason) {
  return reason.refusal.empty() ? native::calls().systemMessage(reason.code) : reason.refusal;
}

}  // namespace host
