#include "bulletin/text_output_file.h"

#include <optional>
#include <string>
#include <utility>

#include "host/file_owner.h"
#include "names/file_names.h"

using host::FileError;

namespace {

// Whether the file open as `old` is one of the run's inputs, by identity or,
// where a file system numbers names apart or a board is reached through two
// mounts, by length, time and bytes.
const InputFile* inputReached(const host::File& old, const std::string& path,
                              std::span<const InputFile> inputs) {
  for (const InputFile& input : inputs) {
    if (host::sameFile(old.id(), input.id)) return &input;
    // Only disk files are read back: a FIFO or a device has no bytes to compare.
    if (old.kind() != host::FileKind::regular || !host::maybeSameFile(old.id(), input.id)) continue;
    if (input.path.empty() || host::sameBytes(path, input.path)) return &input;
  }
  return nullptr;
}

}  // namespace

// A run that fails while the file is open: a new file is dropped, so the old
// one stays whole; a file written in place gets what its buffer held.  Only
// a disk file is cut: a device or a FIFO has no old contents to lose, and
// takes the bytes as they come.
TextOutputFile::~TextOutputFile() {
  if (replacement_.file.isOpen()) host::discardReplacement(replacement_);
  if (!file_.isOpen()) return;
  if (pendingCut_ && !file_.isDevice()) static_cast<void>(host::truncateToZero(file_));
  std::size_t written = 0;
  static_cast<void>(host::writeAll(file_, std::span(buffer_.data(), held_), written));
  static_cast<void>(host::closeFile(file_));
}

void TextOutputFile::open(std::string_view path, std::span<const InputFile> inputs) {
  name_ = checkedPath(path, FileRole::bulletin, Location::nameBulletin);
  const host::Path target = host::finalName(name_, true);
  if (target.error != FileError::none) {
    raiseFileError(named(), FileStep::open, target.error, target.reason, Location::openBulletin);
  }
  host::OpenResult old = host::openFile(target.path, host::Access::write);
  const bool missing = old.error == FileError::notFound;
  if (!missing && old.error != FileError::none) {
    // A bulletin left another user's (most often root's, by a run as root)
    // is refused every night after: the line says whose it is.
    const std::optional<host::Owners> owners =
        old.error == FileError::accessDenied ? host::otherUsersFile(target.path) : std::nullopt;
    if (owners) {
      raiseRunTimeError(fileErrorNumber(FileRole::bulletin, FileStep::open, old.error),
                        Location::openBulletin, named(),
                        std::string(host::reasonText(old.reason)) + " (it belongs to " + owners->owner +
                            ", and the run is " + owners->run + "'s: chown it to " + owners->run + ")");
    }
    raiseFileError(named(), FileStep::open, old.error, old.reason, Location::openBulletin);
  }
  if (!missing) {
    if (old.file.kind() == host::FileKind::blockDevice) {
      static_cast<void>(host::closeFile(old.file));
      raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(),
                        "is a block device, which is never a bulletin");
    }
    if (const InputFile* input = inputReached(old.file, target.path, inputs)) {
      static_cast<void>(host::closeFile(old.file));
      raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(),
                        "is the same file as " + std::string(input->name));
    }
  }
  held_ = 0;
  pendingCut_ = false;
  if (missing || !old.file.isDevice()) {
    replacement_ = host::createReplacement(target.path, missing ? nullptr : &old.file);
    if (replacement_.error == FileError::none) {
      target_ = target.path;
      return;  // the old file, if any, is closed here, untouched
    }
  }
  // Written in place, as a device is, or where no new file can be had.
  if (missing) {
    old = host::createFile(target.path);
    if (old.error != FileError::none) {
      raiseFileError(named(), FileStep::create, old.error, old.reason, Location::createBulletin);
    }
  }
  file_ = std::move(old.file);
  pendingCut_ = true;
}

void TextOutputFile::write(std::string_view text) {
  for (const char c : text) {
    if (held_ == kBlockSize) writeOut();
    buffer_[held_++] = static_cast<unsigned char>(c);
  }
}

void TextOutputFile::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void TextOutputFile::close() {
  writeOut();
  if (replacement_.file.isOpen()) {
    const host::Outcome replaced = host::putInPlace(replacement_, target_);
    if (replaced != FileError::none) {
      raiseFileError(named(), FileStep::transfer, replaced.error, replaced.reason, Location::closeBulletin);
    }
    return;
  }
  const bool device = file_.isDevice();
  const host::Outcome closed = host::closeFile(file_);
  if (closed != FileError::none) {
    raiseFileError(named(), FileStep::transfer, closed.error, closed.reason, Location::closeBulletin, device);
  }
}

void TextOutputFile::writeOut() {
  host::File& out = replacement_.file.isOpen() ? replacement_.file : file_;
  const bool device = out.isDevice();
  if (std::exchange(pendingCut_, false) && !device) {
    const host::Outcome cut = host::truncateToZero(out);
    if (cut != FileError::none) {
      static_cast<void>(host::closeFile(out));
      raiseFileError(named(), FileStep::transfer, cut.error, cut.reason, Location::writeBulletinBlock,
                     device);
    }
  }
  std::size_t written = 0;
  const host::Outcome error = host::writeAll(out, std::span(buffer_.data(), held_), written);
  held_ = 0;
  if (error != FileError::none) {
    // A new file is dropped, leaving the old one whole.  A file written in
    // place is closed before the report, so that what reached the disk stays
    // and is not written a second time at the end of the run.
    if (&out == &replacement_.file) {
      host::discardReplacement(replacement_);
    } else {
      static_cast<void>(host::closeFile(out));
    }
    raiseFileError(named(), FileStep::transfer, error.error, error.reason, Location::writeBulletinBlock,
                   device);
  }
}
