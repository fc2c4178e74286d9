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
  replacement_.rollBack();
  if (!file_.isOpen()) return;
  if (pendingCut_ && !file_.isDevice()) static_cast<void>(host::truncateToZero(file_));
  std::size_t written = 0;
  static_cast<void>(host::writeAll(file_, std::span(buffer_.data(), held_), written));
  static_cast<void>(host::closeFile(file_));
}

void TextOutputFile::refuseUnsafe(host::File& file, const std::string& path,
                                  std::span<const InputFile> inputs) {
  for (const InputFile& input : inputs) {
    if (!input.id.unknown) continue;
    static_cast<void>(host::closeFile(file));
    raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(),
                      "might be " + std::string(input.name) + ", which the system could not examine");
  }
  if (file.kind() == host::FileKind::blockDevice) {
    static_cast<void>(host::closeFile(file));
    raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(),
                      "is a block device, which is never a bulletin");
  }
  if (const InputFile* input = inputReached(file, path, inputs)) {
    static_cast<void>(host::closeFile(file));
    raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(),
                      "is the same file as " + std::string(input->name));
  }
}

void TextOutputFile::open(std::string_view path, std::span<const InputFile> inputs) {
  name_ = checkedPath(path, FileRole::bulletin, Location::nameBulletin);
  const FileSite opening{named(), FileStep::open, Location::openBulletin};
  const FileSite creating{named(), FileStep::create, Location::createBulletin};
  const std::string target = orRaise(host::finalName(name_, true), opening);
  host::Expected<host::File> opened = host::openFile(target, host::Access::write);
  const bool missing = opened.failedWith(FileError::notFound);
  // A bulletin left another user's (most often root's, by a run as root) is
  // refused every night after: the line says whose it is.
  if (opened.failedWith(FileError::accessDenied)) {
    if (const std::optional<host::Owners> owners = host::otherUsersFile(target)) {
      raiseRunTimeError(fileErrorNumber(FileRole::bulletin, FileStep::open, FileError::accessDenied),
                        Location::openBulletin, named(),
                        std::string(host::reasonText(opened.failure().reason)) + " (it belongs to " +
                            owners->owner + ", and the run is " + owners->run + "'s: chown it to " +
                            owners->run + ")");
    }
  }
  host::File old = missing ? host::File{} : orRaise(std::move(opened), opening);
  if (!missing) refuseUnsafe(old, target, inputs);
  held_ = 0;
  pendingCut_ = false;
  const host::Done begun = replacement_.begin(target, missing ? nullptr : &old);
  if (!begun) {
    if (old.isOpen()) static_cast<void>(host::closeFile(old));
    raiseFileError(creating, begun.failure());
  }
  if (replacement_.inPlace() == host::InPlace::no) return;  // the old file, if any, is closed here, untouched
  // Written in place.  A missing file is made now, never over another of
  // that name, and the file actually opened is checked as an old one is.
  if (missing) {
    old = orRaise(host::createFile(target), creating);
    refuseUnsafe(old, target, inputs);
  }
  file_ = std::move(old);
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
  if (replacement_.active()) {
    orRaise(replacement_.commit(), {named(), FileStep::transfer, Location::closeBulletin});
    return;
  }
  const bool device = file_.isDevice();
  orRaise(host::closeFile(file_), {named(), FileStep::transfer, Location::closeBulletin, device});
}

void TextOutputFile::writeOut() {
  host::File& out = replacement_.active() ? replacement_.file() : file_;
  const bool device = out.isDevice();
  const FileSite writing{named(), FileStep::transfer, Location::writeBulletinBlock, device};
  if (std::exchange(pendingCut_, false) && !device) {
    const host::Done cut = host::truncateToZero(out);
    if (!cut) {
      static_cast<void>(host::closeFile(out));
      raiseFileError(writing, cut.failure());
    }
  }
  std::size_t written = 0;
  const host::Done wrote = host::writeAll(out, std::span(buffer_.data(), held_), written);
  held_ = 0;
  if (!wrote) {
    // A new file is dropped, leaving the old one whole.  A file written in
    // place is closed before the report, so that what reached the disk stays
    // and is not written a second time at the end of the run.
    if (&out == &replacement_.file()) {
      replacement_.rollBack();
    } else {
      static_cast<void>(host::closeFile(out));
    }
    raiseFileError(writing, wrote.failure());
  }
}
