#include "host/replacement.h"

#include <array>

#include "host/host_native.h"

namespace host {

using native::uninterrupted;

namespace {

constexpr char kNewFilePrefix[] = ".zelvik-";
constexpr std::size_t kLongestName = 255;  // for one part of a name, on most file systems
constexpr char kReplacedMeanwhile[] = "was replaced by another file while the run wrote it";

// A refusal in the policy's own words (a stranger's file under the new
// file's name) is an error, not a closed directory.
bool closedToNewFiles(const Failure& failure) {
  return failure.error == FileError::accessDenied && failure.reason.refusal.empty();
}

Done flushedWherePossible(const File& file) {
  Done flushed = flushFile(file);
  if (!flushed && native::notOffered(native::Step::flush, flushed.failure().reason)) return {};
  return flushed;
}

}  // namespace

// Two long names alike up to the cut share one new file: one run waits.
std::string newFileName(const std::string& base) { return (kNewFilePrefix + base).substr(0, kLongestName); }

Done Replacement::begin(HeldName target, File old) {
  rollBack();
  target_ = std::move(target);
  here_.handle = target_.directory.native();
  here_.name = native::directoryOf(target_.text);
  hadOld_ = old.isOpen();
  oldId_ = old.id();
  inPlace_ = InPlace::no;
  const native::Directory& in = here();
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
  // `old` is closed here: Windows refuses the rename while it is open.
  if (inPlace_ == InPlace::no) return {};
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

// Closed on a failure, so that what reached the disk is not written again.
Done Replacement::writeInPlace(std::span<const unsigned char> bytes) {
  Done wrote = cutPending_ ? truncateToZero(old_) : Done{};
  cutPending_ = false;
  std::size_t written = 0;
  if (wrote) wrote = writeAll(old_, bytes, written);
  if (!wrote) rollBack();
  return wrote;
}

// A second handle holds the new file until the rename (let go, a waiting run
// would take it for a leftover and empty it) while the first is closed,
// whose failure is the run's.
Done Replacement::commit() {
  if (inPlace_ != InPlace::no) {
    const Done cut = cutPending_ ? writeInPlace({}) : Done{};
    return cut ? closeFile(old_) : cut;
  }
  // Its user's alone until complete.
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
  // A signal now leaves the file rather than remove what may be the target.
  native::removeOnExit({}, {});
  outcome = uninterrupted([&] { return native::calls().rename(here(), newName_, target_.last); });
  if (outcome) {
    newName_.clear();
    static_cast<void>(closeFile(*held));
    // Some file systems refuse a directory's flush.
    static_cast<void>(uninterrupted([&] { return native::calls().flushDirectory(here()); }));
    return {};
  }
  if (native::notOffered(native::Step::rename, outcome.failure().reason)) outcome = intoOldFile(*held);
  static_cast<void>(closeFile(*held));
  rollBack();
  return outcome;
}

// Only into the very file the replacement began with, or one made now.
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

Done replaceWhole(HeldName target, File old, std::span<const unsigned char> bytes) {
  Replacement replacement;
  Done outcome = replacement.begin(std::move(target), std::move(old));
  if (outcome) outcome = replacement.write(bytes);
  if (outcome) outcome = replacement.commit();
  return outcome;
}

}  // namespace host
