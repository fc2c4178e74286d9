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

// A name too long for the prefix is cut to the longest a file system takes:
// two such names alike up to there share one new file, and so one run waits
// for the other.
std::string newFileName(const std::string& base) { return (kNewFilePrefix + base).substr(0, kLongestName); }

Done Replacement::begin(HeldName target, File old) {
  rollBack();
  target_ = std::move(target);
  directoryName_ = native::directoryOf(target_.text);
  hadOld_ = old.isOpen();
  oldId_ = old.id();
  inPlace_ = InPlace::no;
  const native::Directory in = here();
  finalMode_ = native::finalMode(hadOld_ ? old.native() : File::kNoHandle);
  if (hadOld_ && old.isDevice()) inPlace_ = InPlace::notADiskFile;
  if (hadOld_ && inPlace_ == InPlace::no && native::boundElsewhere(old.native(), target_.text))
    inPlace_ = InPlace::boundFile;
  if (inPlace_ == InPlace::no && native::appendOnly(in)) inPlace_ = InPlace::appendOnlyDirectory;
  if (inPlace_ == InPlace::no) {
    const auto made = uninterrupted([&] { return native::openNewFile(in, newFileName(target_.last)); });
    if (!made && !closedToNewFiles(made.failure())) return made.failure();
    if (!made) inPlace_ = InPlace::closedDirectory;
    if (made) {
      new_ = File{made->handle, FileKind::regular, {}};
      newName_ = made->name;
      newNamed_ = made->named;
    }
  }
  if (new_.isOpen() && hadOld_) {
    const Done kept = uninterrupted([&] { return native::copyAttributes(old.native(), new_.native()); });
    if (!kept) {
      rollBack();
      if (!kept.failedWith(FileError::accessDenied)) return kept;
      inPlace_ = InPlace::keptAttributes;
    }
  }
  // The old file is closed here, before the rename, which Windows refuses
  // while it is open.
  if (inPlace_ == InPlace::no) return {};
  // In place: a missing file is made now, and an existing one is kept as it
  // is until the first block.
  if (!hadOld_) {
    Expected<File> made = createHeld(target_);
    if (!made) return made.failure();
    old = std::move(*made);
  }
  old_ = std::move(old);
  cutPending_ = !old_.isDevice();
  return {};
}

Done Replacement::write(std::span<const unsigned char> bytes) {
  if (inPlace_ != InPlace::no) return writeInPlace(bytes);
  std::size_t written = 0;
  const Done wrote = writeAll(new_, bytes, written);
  if (!wrote) rollBack();
  return wrote;
}

// A file written in place is closed on a failure, so that what reached the
// disk stays and is not written a second time at the end of the run.
Done Replacement::writeInPlace(std::span<const unsigned char> bytes) {
  Done wrote = cutPending_ ? truncateToZero(old_) : Done{};
  cutPending_ = false;
  std::size_t written = 0;
  if (wrote) wrote = writeAll(old_, bytes, written);
  if (!wrote) rollBack();
  return wrote;
}

// The new file stays held until it has its new name: once let go, a run
// waiting for it would take it as a leftover and empty it.  So a second
// handle holds it while the first is closed, whose failure is the run's.
Done Replacement::commit() {
  if (inPlace_ != InPlace::no) {
    const Done cut = cutPending_ ? writeInPlace({}) : Done{};
    return cut ? closeFile(old_) : cut;
  }
  // Until now the new file was its user's alone; it gets its final mode,
  // and a name where it had none, only once it is complete.
  Done outcome = uninterrupted([&] { return native::giveMode(new_.native(), finalMode_); });
  native::NewFile named{new_.native(), newName_, newNamed_};
  if (outcome) outcome = uninterrupted([&] { return native::nameNewFile(here(), named); });
  newName_ = named.name;
  newNamed_ = named.named;
  if (outcome) outcome = flushedWherePossible(new_);
  Expected<File> held = outcome ? holdOpen(new_) : Expected<File>(outcome.failure());
  if (outcome && !held) outcome = held.failure();
  if (outcome) outcome = closeFile(new_);
  if (!outcome) {
    rollBack();
    return outcome;
  }
  // From here on a signal leaves the file for the next run rather than
  // remove a name the rename may already have given to the target.
  native::removeOnExit({}, {});
  outcome = uninterrupted([&] { return native::calls().rename(here(), newName_, target_.last); });
  if (outcome) {
    newName_.clear();
    static_cast<void>(closeFile(*held));
    // A directory that cannot be flushed (some file systems refuse it)
    // leaves the rename to the system's own time.
    static_cast<void>(uninterrupted([&] { return native::calls().flushDirectory(here()); }));
    return {};
  }
  if (native::notOffered(native::Step::rename, outcome.failure().reason)) outcome = intoOldFile(*held);
  static_cast<void>(closeFile(*held));
  rollBack();
  return outcome;
}

// Written in place, as the old program always did, but only into the very
// file the replacement began with, or into a file made now.
Done Replacement::intoOldFile(const File& source) {
  bool ours = true;
  if (hadOld_) {
    Expected<File> opened = openHeld(target_, Access::write);
    if (!opened) return opened.failure();
    old_ = std::move(*opened);
    ours = sameFile(old_.id(), oldId_);
  } else {
    const auto made = uninterrupted([&] { return native::openHeldFile(target_, Access::write, true); });
    if (!made) return made.failure();
    old_ = File{made->handle, FileKind::regular, {}};
    ours = made->created;
  }
  if (!ours) {
    rollBack();
    return Failure{FileError::accessDenied, {0, kReplacedMeanwhile}};
  }
  inPlace_ = InPlace::noRename;
  cutPending_ = true;
  Done outcome;
  std::array<unsigned char, 4096> block{};
  for (std::uint64_t at = 0; outcome; at += block.size()) {
    const Expected<std::size_t> read = readAt(source, at, block);
    if (!read) outcome = read.failure();
    if (!read || *read == 0) break;
    outcome = write(std::span(block.data(), *read));
  }
  if (outcome) outcome = cutPending_ ? writeInPlace({}) : Done{};
  if (outcome) outcome = flushedWherePossible(old_);
  if (!outcome) {
    rollBack();
    return outcome;
  }
  return closeFile(old_);
}

void Replacement::rollBack() {
  if (old_.isOpen()) static_cast<void>(closeFile(old_));
  if (new_.isOpen()) static_cast<void>(closeFile(new_));
  // A file made without a name goes with its last handle.
  if (newNamed_ && !newName_.empty()) {
    native::removeOnExit({}, {});
    static_cast<void>(uninterrupted([&] { return native::calls().remove(here(), newName_); }));
  }
  newName_.clear();
  newNamed_ = true;
}

native::Directory Replacement::here() const { return {target_.directory.native(), directoryName_}; }

Done replaceWhole(HeldName target, File old, std::span<const unsigned char> bytes) {
  Replacement replacement;
  Done outcome = replacement.begin(std::move(target), std::move(old));
  if (outcome) outcome = replacement.write(bytes);
  if (outcome) outcome = replacement.commit();
  return outcome;
}

}  // namespace host
