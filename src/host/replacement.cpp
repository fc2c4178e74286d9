// The one-step replacement, and the one place where it gives way to a write
// in place (InPlace), over the primitives of each host.
#include "host/replacement.h"

#include <array>

#include "host/host_native.h"

namespace host {

using native::uninterrupted;

namespace {

constexpr char kNewFilePrefix[] = ".zelvik-";
// The longest name most file systems take for one part of a name.
constexpr std::size_t kLongestName = 255;

// FNV-1a: a name too long to be kept whole still has a name of its own.
std::string hashed(const std::string& base) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : base) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  std::string hex(16, '0');
  for (std::size_t i = 0; i < hex.size(); ++i) hex[15 - i] = "0123456789abcdef"[(hash >> (4 * i)) & 0xF];
  return hex;
}

std::string baseOf(const std::string& path) {
  const auto last = path.find_last_of("/\\");
  return last == std::string::npos ? path : path.substr(last + 1);
}

constexpr char kReplacedMeanwhile[] = "was replaced by another file while the run wrote it";

// The directory is closed to new files when the system itself refuses the
// create; a refusal in the primitive's own words (a file of another user
// under the new file's name) is an error.
bool closedToNewFiles(const Failure& failure) {
  return failure.error == FileError::accessDenied && failure.reason.refusal.empty();
}

// A file system without a flush for files is written without it, as the
// directory's flush is.
Done flushedWherePossible(const File& file) {
  Done flushed = flushFile(file);
  if (!flushed && native::notOffered(native::Step::flush, flushed.failure().reason)) return {};
  return flushed;
}

}  // namespace

std::string newFileName(const std::string& base) {
  if (sizeof kNewFilePrefix - 1 + base.size() <= kLongestName) return kNewFilePrefix + base;
  return kNewFilePrefix + hashed(base);
}

Replacement::~Replacement() { rollBack(); }

Done Replacement::begin(const std::string& target, const File* old) {
  rollBack();
  target_ = target;
  hadOld_ = old != nullptr;
  oldId_ = old != nullptr ? old->id() : FileId{};
  inPlace_ = InPlace::no;
  if (old != nullptr && old->isDevice()) {
    inPlace_ = InPlace::notADiskFile;
    return {};
  }
  if (old != nullptr && native::calls().boundElsewhere(old->native(), target)) {
    inPlace_ = InPlace::boundFile;
    return {};
  }
  const std::string directory = native::directoryOf(target);
  const std::string name = newFileName(baseOf(target));
  const auto made = uninterrupted([&] { return native::calls().openNewFile(directory, name); });
  if (!made && closedToNewFiles(made.failure())) {
    inPlace_ = InPlace::closedDirectory;
    return {};
  }
  if (!made) return made.failure();
  file_ = File{made->handle, FileKind::regular, {}};
  path_ = directory == "." ? name : directory + '/' + name;
  if (old != nullptr) {
    const Done kept =
        uninterrupted([&] { return native::calls().copyAttributes(old->native(), file_.native()); });
    if (!kept) {
      rollBack();
      if (!kept.failedWith(FileError::accessDenied)) return kept;
      inPlace_ = InPlace::keptAttributes;
    }
  }
  return {};
}

// The new file stays held until it has its new name: once let go, a run
// waiting for it would take it as a leftover and empty it.  So a second
// handle holds it while the first is closed, whose failure is the run's.
Done Replacement::commit() {
  Done outcome = flushedWherePossible(file_);
  Expected<File> held = outcome ? holdOpen(file_) : Expected<File>(outcome.failure());
  if (outcome && !held) outcome = held.failure();
  if (outcome) outcome = closeFile(file_);
  if (!outcome) {
    rollBack();
    return outcome;
  }
  // From here on a signal leaves the file for the next run rather than
  // remove a name the rename may already have given to the target.
  native::removeOnExit({});
  outcome = uninterrupted([&] { return native::calls().rename(path_, target_); });
  if (outcome) {
    path_.clear();
    static_cast<void>(closeFile(*held));
    // A directory that cannot be flushed (some file systems refuse it)
    // leaves the rename to the system's own time.
    static_cast<void>(
        uninterrupted([&] { return native::calls().flushDirectory(native::directoryOf(target_)); }));
    return {};
  }
  if (native::notOffered(native::Step::rename, outcome.failure().reason)) outcome = copyInPlace(*held);
  static_cast<void>(closeFile(*held));
  rollBack();
  return outcome;
}

// The new file's bytes into the old file itself, for a target that cannot
// be renamed over: written in place, as the old program always did.  Only
// into the very file the replacement began with, or into a file made now.
Done Replacement::copyInPlace(const File& source) {
  File old;
  if (hadOld_) {
    Expected<File> opened = openFile(target_, Access::write);
    if (!opened) return opened.failure();
    old = std::move(*opened);
    if (!sameFile(old.id(), oldId_)) return Failure{FileError::accessDenied, {0, kReplacedMeanwhile}};
  } else {
    const auto made = uninterrupted([&] { return native::calls().open(target_, Access::write, true); });
    if (!made) return made.failure();
    old = File{made->handle, FileKind::regular, {}};
    if (!made->created) return Failure{FileError::accessDenied, {0, kReplacedMeanwhile}};
  }
  inPlace_ = InPlace::noRename;
  Done outcome = truncateToZero(old);
  std::array<unsigned char, 4096> block{};
  for (std::uint64_t at = 0; outcome; at += block.size()) {
    const Expected<std::size_t> read = readAt(source, at, block);
    if (!read) outcome = read.failure();
    if (!read || *read == 0) break;
    std::size_t written = 0;
    outcome = writeAll(old, std::span(block.data(), *read), written);
  }
  if (outcome) outcome = flushedWherePossible(old);
  const Done closed = closeFile(old);
  return outcome ? closed : outcome;
}

void Replacement::rollBack() {
  if (file_.isOpen()) static_cast<void>(closeFile(file_));
  if (!path_.empty()) {
    native::removeOnExit({});
    static_cast<void>(uninterrupted([&] { return native::calls().remove(path_); }));
    path_.clear();
  }
}

Done replaceWhole(const std::string& target, File old, std::span<const unsigned char> bytes) {
  Replacement replacement;
  Done outcome = replacement.begin(target, old.isOpen() ? &old : nullptr);
  if (!outcome) return outcome;
  std::size_t written = 0;
  if (replacement.inPlace() != InPlace::no) {
    if (!old.isOpen()) {
      Expected<File> made = createFile(target);
      if (!made) return made.failure();
      old = std::move(*made);
    }
    if (!old.isDevice()) outcome = truncateToZero(old);
    if (outcome) outcome = writeAll(old, bytes, written);
    const Done closed = closeFile(old);
    return outcome ? closed : outcome;
  }
  // Closed before the rename, which Windows refuses while the old file is open.
  if (old.isOpen()) static_cast<void>(closeFile(old));
  outcome = writeAll(replacement.file(), bytes, written);
  if (!outcome) return outcome;
  return replacement.commit();
}

}  // namespace host
