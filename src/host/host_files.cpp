// The file rules every host shares.  A read-only mark binds everybody, root
// included, as DOS honoured it.  A close is never made again after a signal:
// the handle is gone all the same.
#include <algorithm>
#include <array>

#include "host/host_native.h"

namespace host {

using native::uninterrupted;

namespace {

// Code 0 with the rule's own words. Reason keeps only a view of them, so they must outlive the
// failure, as string literals do.
Failure refused(FileError error, std::string_view words) { return {error, {0, words}}; }

// Every open in this file ends here. The handle is this function's to look after: it leaves either
// inside a File or closed.
Expected<File> checked(Expected<native::Opened> opened, Access access) {
  if (!opened) return opened.failure();
  // Asked of the handle, not the name, so the file judged is the one that was opened, whatever the
  // name leads to by now.
  const auto status = uninterrupted([&] { return native::calls().status(opened->handle); });
  Done refusal;
  if (!status) {
    refusal = status.failure();
  } else if (status->kind == FileKind::directory) {
    refusal = refused(FileError::accessDenied, "Is a directory");
  } else if (access != Access::read && status->kind == FileKind::regular && !opened->created &&
             status->readOnlyMark) {
    // A file this very open made is excepted through `created`, since its mode may lack the write
    // bits from the start.
    refusal = refused(FileError::accessDenied, "Marked read-only, for every user");
  }
  if (!refusal) {
    // No File owns the handle yet, so without this close it would leak. The refusal is what the
    // caller needs to hear, not how the close went.
    static_cast<void>(native::calls().close(opened->handle));
    return refusal.failure();
  }
  return File{opened->handle, status->kind, status->id};
}

}  // namespace

// The file held so far is closed before the new handle is taken. release() leaves `other` without
// a handle, so only one of the two closes it; without the self check, assigning a File to itself
// would close its own handle.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (isOpen()) static_cast<void>(native::calls().close(native_));
    native_ = other.release();
    kind_ = other.kind_;
    id_ = other.id_;
  }
  return *this;
}

File::~File() {
  if (isOpen()) static_cast<void>(native::calls().close(native_));
}

HeldDirectory& HeldDirectory::operator=(HeldDirectory&& other) noexcept {
  if (this != &other) {
    if (isOpen()) native::releaseDirectory(native_);
    native_ = other.release();
  }
  return *this;
}

HeldDirectory::~HeldDirectory() {
  if (isOpen()) native::releaseDirectory(native_);
}

Expected<File> openFile(const std::string& path, Access access) {
  return checked(uninterrupted([&] { return native::calls().open(path, access, false); }), access);
}

// `stopsWaiting` is asked only about the open, which may wait for a FIFO's writer; the status
// check after it is simply made again.
Expected<File> openToShow(const std::string& name, StopsWaiting stopsWaiting) {
  return checked(uninterrupted([&] { return native::calls().openShown(name); }, stopsWaiting), Access::read);
}

Expected<File> createFile(const std::string& path) {
  return checked(uninterrupted([&] { return native::calls().open(path, Access::write, true); }),
                 Access::write);
}

Expected<File> openHeld(const HeldName& name, Access access) {
  return checked(uninterrupted([&] { return native::openHeldFile(name, access, false); }), access);
}

Expected<File> createHeld(const HeldName& name) {
  return checked(uninterrupted([&] { return native::openHeldFile(name, Access::write, true); }),
                 Access::write);
}

// The new File takes kind and id from the old one without asking the system, so the id's length
// and time are those of the first open.
Expected<File> holdOpen(const File& file) {
  const auto held = uninterrupted([&] { return native::calls().duplicate(file.native()); });
  if (!held) return held.failure();
  return File{held->handle, file.kind(), file.id()};
}

// Asks the system now, while the length in id() dates from the open.
Expected<std::uint64_t> fileLength(const File& file) {
  const auto status = uninterrupted([&] { return native::calls().status(file.native()); });
  if (!status) return status.failure();
  return std::uint64_t{status->kind == FileKind::regular ? status->id.length : 0};
}

// One successful read, which may bring fewer bytes than the buffer holds; a caller who wants them
// all has to loop.
Expected<std::size_t> readNext(const File& file, std::span<unsigned char> buffer, StopsWaiting stopsWaiting) {
  return uninterrupted([&] { return native::calls().readSome(file.native(), buffer); }, stopsWaiting);
}

// Goes on after short reads until the buffer is full or the file ends: 4 bytes asked at 10 of a
// 13-byte file give 3. A failure drops the count of what came before it, and an empty buffer gives
// 0 without a call.
Expected<std::size_t> readAt(const File& file, std::uint64_t offset, std::span<unsigned char> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const auto read = uninterrupted(
        [&] { return native::calls().readSomeAt(file.native(), offset + total, buffer.subspan(total)); });
    if (!read) return read.failure();
    if (*read == 0) break;
    total += *read;
  }
  return total;
}

namespace {

// A write that takes nothing, without saying why, has met a full disk.
Done writeAllTo(std::intptr_t handle, std::span<const unsigned char> bytes, std::size_t& written,
                StopsWaiting stopsWaiting) {
  // Counted in the caller's own variable, so that the number is right on every way out, failures
  // included.
  written = 0;
  while (written < bytes.size()) {
    // Asked before each piece and not only after a signal, so a long output stops even when no
    // write is interrupted.
    if (stopsWaiting != nullptr && stopsWaiting()) return Failure{FileError::interrupted};
    const auto some = uninterrupted([&] { return native::calls().writeSome(handle, bytes.subspan(written)); },
                                    stopsWaiting);
    if (!some) return some.failure();
    // Without this, a system that keeps taking 0 bytes would hold the loop forever.
    if (*some == 0) return refused(FileError::diskFull, "the system took none of the bytes");
    written += *some;
  }
  return {};
}

}  // namespace

Done writeAll(const File& file, std::span<const unsigned char> bytes, std::size_t& written) {
  return writeAllTo(file.native(), bytes, written, nullptr);
}

Done writeStandardStream(int stream, std::string_view bytes, std::size_t& written,
                         StopsWaiting stopsWaiting) {
  const auto data = std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The stream's handle is never put in a File, so nothing here closes it.
  return writeAllTo(native::calls().standardHandle(stream), data, written, stopsWaiting);
}

Expected<NameStatus> statusOfName(const std::string& name) {
  const auto status = uninterrupted([&] { return native::calls().statusByName(name); });
  if (!status) return status.failure();
  return NameStatus{status->kind, status->id, status->writtenSeconds};
}

Done truncateToZero(const File& file) {
  return uninterrupted([&] { return native::calls().truncate(file.native()); });
}

Done flushFile(const File& file) {
  return uninterrupted([&] { return native::calls().flush(file.native()); });
}

Done closeFile(File& file) {
  // The handle is released before the result is known, so the File counts as closed even when the
  // close fails.
  Done closed = native::calls().close(file.release());
  if (closed.failedWith(FileError::interrupted)) return {};
  return closed;
}

bool sameBytes(const std::string& a, const std::string& b) {
  const Expected<File> first = openFile(a, Access::read);
  const Expected<File> second = openFile(b, Access::read);
  if (!first || !second) return false;
  std::array<unsigned char, 16384> one{};
  std::array<unsigned char, 16384> other{};
  // Blocks are compared until one is short: two files of 20000 bytes match after 16384 and 3616.
  // Files of exactly 16384 bytes take a second round, which reads 0 from both.
  for (std::uint64_t at = 0;; at += one.size()) {
    const auto x = readAt(*first, at, one);
    const auto y = readAt(*second, at, other);
    // readAt stops short only at the end of the file, so different counts mean different lengths.
    if (!x || !y || *x != *y) return false;
    if (!std::equal(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(*x), other.begin())) return false;
    if (*x < one.size()) return true;
  }
}

FileId standardStreamId(int stream) { return native::calls().standardStream(stream); }

Expected<std::string> native::nameFor(std::string_view name, char separator, bool missingDrive,
                                      std::string_view why) {
  // The drive is judged before any separator is changed; rootedAfterDrive looks only at the third
  // character and relies on `missingDrive` for the rest.
  if (missingDrive)
    return refused(rootedAfterDrive(name) ? FileError::pathNotFound : FileError::deviceUnavailable, why);
  std::string path(name);
  std::replace_if(
      path.begin(), path.end(), [](char c) { return c == '/' || c == '\\'; }, separator);
  return path;
}

// The table is filled at the first call and handed out by reference, so an entry changed in it
// holds for every later call made through here.
native::Calls& native::calls() {
  static Calls table = platformCalls();
  return table;
}

Expected<std::string> native::currentDirectoryName() {
  return uninterrupted([] { return calls().currentDirectory(); });
}

Expected<std::string> native::pathWithoutDrives(std::string_view name) {
  return nameFor(name, '/', hasDriveLetter(name),
                 "starts with a drive letter, and this system has no drives");
}

// A rule's words come first, as their code is only 0; the system is asked when there are none.
std::string_view reasonText(const Reason& reason) {
  return reason.refusal.empty() ? native::calls().systemMessage(reason.code) : reason.refusal;
}

}  // namespace host
