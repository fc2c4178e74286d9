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

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int kMostLinks = 40;

template <typename Call>
auto uninterrupted(Call call, StopsWaiting stopsWaiting = nullptr) {
  for (;;) {
    auto result = call();
    if (result.error != FileError::interrupted || (stopsWaiting != nullptr && stopsWaiting())) return result;
  }
}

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

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool fromTheRoot(std::string_view name) {
  return (!name.empty() && isSeparator(name[0])) || hasDriveLetter(name);
}

// The directory part of a name, "." for a name without one.
std::string directoryOf(const std::string& path) {
  const auto last = path.find_last_of("/\\");
  if (last == std::string::npos) return ".";
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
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
  std::string name = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    const native::Link link = uninterrupted([&] { return native::calls().readLink(name); });
    // A name that is not there yet is where a new file will be made.
    if (link.error == FileError::notFound) return {name, FileError::none, {}};
    if (link.error != FileError::none) return {"", link.error, link.reason};
    if (!link.isLink) return {name, FileError::none, {}};
    if (link.stranger && refuseStrangersLinks) {
      return {"", FileError::accessDenied,
              refused("is a symbolic link of another user, which a run as root does not follow")};
    }
    name = fromTheRoot(link.target) ? link.target : directoryOf(name) + '/' + link.target;
  }
  // Past as many links as the system follows: the system's own words for a
  // loop, which it gives for an open of the last link that does not follow it.
  const native::Opened last = native::calls().open(name, Access::read, false);
  if (last.error == FileError::none) static_cast<void>(native::calls().close(last.handle));
  return {"", FileError::pathNotFound, last.reason};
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

Replacement createReplacement(const std::string& target, const File* old) {
  const std::string directory = directoryOf(target);
  native::calls().removeLeftovers(directory);
  const native::Made made = uninterrupted([&] { return native::calls().createUnique(directory); });
  if (made.error != FileError::none) return {File{}, "", made.error, made.reason};
  Replacement replacement{File{made.handle, FileKind::regular, {}}, made.path, FileError::none, {}};
  if (old != nullptr) {
    const Outcome kept =
        uninterrupted([&] { return native::calls().copyAttributes(old->native(), made.handle); });
    if (kept.error != FileError::none) {
      discardReplacement(replacement);
      return {File{}, "", kept.error, kept.reason};
    }
  }
  return replacement;
}

namespace {

// The new file's bytes into the old file itself, for a target that another
// program holds open without letting it be replaced (a board showing the
// bulletin to a caller, on Windows): written in place, as the old program
// always did.
Outcome copyInPlace(const std::string& from, const std::string& target) {
  OpenResult source = openFile(from, Access::read);
  if (source.error != FileError::none) return {source.error, source.reason};
  OpenResult old = openFile(target, Access::write);
  if (old.error != FileError::none) return {old.error, old.reason};
  Outcome outcome = truncateToZero(old.file);
  std::array<unsigned char, 4096> block{};
  while (outcome.error == FileError::none) {
    const ReadResult read = readNext(source.file, block);
    if (read.error != FileError::none || read.count == 0) {
      outcome = {read.error, read.reason};
      break;
    }
    std::size_t written = 0;
    outcome = writeAll(old.file, std::span(block.data(), read.count), written);
  }
  if (outcome.error == FileError::none) outcome = flushFile(old.file);
  const Outcome closed = closeFile(old.file);
  return outcome.error != FileError::none ? outcome : closed;
}

}  // namespace

Outcome putInPlace(Replacement& replacement, const std::string& target) {
  Outcome outcome = flushFile(replacement.file);
  if (outcome.error == FileError::none) outcome = closeFile(replacement.file);
  if (outcome.error == FileError::none) {
    outcome = uninterrupted([&] { return native::calls().rename(replacement.path, target); });
    if (outcome.error == FileError::none) {
      replacement.path.clear();
      // A directory that cannot be flushed (some file systems refuse it)
      // leaves the rename to the system's own time.
      static_cast<void>(uninterrupted([&] { return native::calls().flushDirectory(directoryOf(target)); }));
      return {};
    }
    // Windows refuses the rename (as access denied) while another program
    // holds the old file open without letting it go.
    if (outcome.error == FileError::sharingViolation || outcome.error == FileError::accessDenied) {
      outcome = copyInPlace(replacement.path, target);
    }
  }
  discardReplacement(replacement);
  return outcome;
}

void discardReplacement(Replacement& replacement) {
  if (replacement.file.isOpen()) static_cast<void>(closeFile(replacement.file));
  if (!replacement.path.empty()) {
    static_cast<void>(uninterrupted([&] { return native::calls().remove(replacement.path); }));
    replacement.path.clear();
  }
}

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
      .readLink = platform::readLink,
      .createUnique = platform::createUnique,
      .removeLeftovers = platform::removeLeftovers,
      .copyAttributes = platform::copyAttributes,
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
