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
bool closedToNewFiles(const native::Opened& made) {
  return made.error == FileError::accessDenied && made.reason.refusal.empty();
}

}  // namespace

std::string newFileName(const std::string& base) {
  if (sizeof kNewFilePrefix - 1 + base.size() <= kLongestName) return kNewFilePrefix + base;
  return kNewFilePrefix + hashed(base);
}

Replacement::~Replacement() { rollBack(); }

Outcome Replacement::begin(const std::string& target, const File* old) {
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
  const native::Opened made = uninterrupted([&] { return native::calls().openNewFile(directory, name); });
  if (closedToNewFiles(made)) {
    inPlace_ = InPlace::closedDirectory;
    return {};
  }
  if (made.error != FileError::none) return {made.error, made.reason};
  file_ = File{made.handle, FileKind::regular, {}};
  path_ = directory == "." ? name : directory + '/' + name;
  if (old != nullptr) {
    const Outcome kept =
        uninterrupted([&] { return native::calls().copyAttributes(old->native(), file_.native()); });
    if (kept.error != FileError::none) {
      rollBack();
      if (kept.error != FileError::accessDenied) return kept;
      inPlace_ = InPlace::keptAttributes;
    }
  }
  return {};
}

// The new file stays held until it has its new name: once let go, a run
// waiting for it would take it as a leftover and empty it.  So a second
// handle holds it while the first is closed, whose failure is the run's.
Outcome Replacement::commit() {
  Outcome outcome = uninterrupted([&] { return native::calls().flush(file_.native()); });
  // A file system without a flush for files is written without it, as the
  // directory's flush is.
  if (outcome.error != FileError::none && native::platform::notOffered(native::Step::flush, outcome.reason)) {
    outcome = {};
  }
  OpenResult held = holdOpen(file_);
  if (outcome.error == FileError::none && held.error != FileError::none) outcome = {held.error, held.reason};
  if (outcome.error == FileError::none) outcome = closeFile(file_);
  if (outcome.error != FileError::none) {
    rollBack();
    return outcome;
  }
  // From here on a signal leaves the file for the next run rather than
  // remove a name the rename may already have given to the target.
  native::platform::removeOnExit({});
  outcome = uninterrupted([&] { return native::calls().rename(path_, target_); });
  if (outcome.error == FileError::none) {
    path_.clear();
    static_cast<void>(closeFile(held.file));
    // A directory that cannot be flushed (some file systems refuse it)
    // leaves the rename to the system's own time.
    static_cast<void>(
        uninterrupted([&] { return native::calls().flushDirectory(native::directoryOf(target_)); }));
    return {};
  }
  if (native::platform::notOffered(native::Step::rename, outcome.reason)) outcome = copyInPlace(held.file);
  static_cast<void>(closeFile(held.file));
  rollBack();
  return outcome;
}

// The new file's bytes into the old file itself, for a target that cannot
// be renamed over: written in place, as the old program always did.  Only
// into the very file the replacement began with, or into a file made now.
Outcome Replacement::copyInPlace(const File& source) {
  OpenResult old;
  if (hadOld_) {
    old = openFile(target_, Access::write);
    if (old.error != FileError::none) return {old.error, old.reason};
    if (!sameFile(old.file.id(), oldId_)) return {FileError::accessDenied, {0, kReplacedMeanwhile}};
  } else {
    const native::Opened made =
        uninterrupted([&] { return native::calls().open(target_, Access::write, true); });
    if (made.error != FileError::none) return {made.error, made.reason};
    old.file = File{made.handle, FileKind::regular, {}};
    if (!made.created) return {FileError::accessDenied, {0, kReplacedMeanwhile}};
  }
  inPlace_ = InPlace::noRename;
  Outcome outcome = truncateToZero(old.file);
  std::array<unsigned char, 4096> block{};
  for (std::uint64_t at = 0; outcome.error == FileError::none; at += block.size()) {
    const ReadResult read = readAt(source, at, block);
    if (read.error != FileError::none || read.count == 0) {
      outcome = {read.error, read.reason};
      break;
    }
    std::size_t written = 0;
    outcome = writeAll(old.file, std::span(block.data(), read.count), written);
  }
  if (outcome.error == FileError::none) outcome = flushFile(old.file);
  if (outcome.error != FileError::none && native::platform::notOffered(native::Step::flush, outcome.reason)) {
    outcome = {};
  }
  const Outcome closed = closeFile(old.file);
  return outcome.error != FileError::none ? outcome : closed;
}

void Replacement::rollBack() {
  if (file_.isOpen()) static_cast<void>(closeFile(file_));
  if (!path_.empty()) {
    native::platform::removeOnExit({});
    static_cast<void>(uninterrupted([&] { return native::calls().remove(path_); }));
    path_.clear();
  }
}

Outcome replaceWhole(const std::string& target, File old, std::span<const unsigned char> bytes) {
  Replacement replacement;
  Outcome outcome = replacement.begin(target, old.isOpen() ? &old : nullptr);
  if (outcome.error != FileError::none) return outcome;
  std::size_t written = 0;
  if (replacement.inPlace() != InPlace::no) {
    if (!old.isOpen()) {
      OpenResult made = createFile(target);
      if (made.error != FileError::none) return {made.error, made.reason};
      old = std::move(made.file);
    }
    if (!old.isDevice()) outcome = truncateToZero(old);
    if (outcome.error == FileError::none) outcome = writeAll(old, bytes, written);
    const Outcome closed = closeFile(old);
    return outcome.error != FileError::none ? outcome : closed;
  }
  // Closed before the rename, which Windows refuses while the old file is open.
  if (old.isOpen()) static_cast<void>(closeFile(old));
  outcome = writeAll(replacement.file(), bytes, written);
  if (outcome.error != FileError::none) return outcome;
  return replacement.commit();
}

}  // namespace host
