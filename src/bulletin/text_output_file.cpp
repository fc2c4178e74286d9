#include "bulletin/text_output_file.h"

#include <optional>
#include <string>
#include <utility>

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
// one stays whole; a file written in place gets what its buffer held.
TextOutputFile::~TextOutputFile() {
  if (replacement_.inPlace() != host::InPlace::no && replacement_.inPlaceFile().isOpen())
    static_cast<void>(replacement_.write(std::span(buffer_.data(), held_)));
  replacement_.rollBack();
}

void TextOutputFile::refuseUnsafe(const host::File& file, const std::string& path,
                                  std::span<const InputFile> inputs, const std::function<void()>& letGo) {
  const auto refuse = [&](const std::string& why) {
    letGo();
    raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin, named(), why);
  };
  for (const InputFile& input : inputs) {
    if (input.id.unknown)
      refuse("might be " + std::string(input.name) + ", which the system could not examine");
  }
  if (file.kind() == host::FileKind::blockDevice) refuse("is a block device, which is never a bulletin");
  if (const InputFile* input = inputReached(file, path, inputs))
    refuse("is the same file as " + std::string(input->name));
}

void TextOutputFile::open(std::string_view path, std::span<const InputFile> inputs) {
  name_ = checkedPath(path, FileRole::bulletin, Location::nameBulletin);
  const FileSite opening{named(), FileStep::open, Location::openBulletin};
  const FileSite creating{named(), FileStep::create, Location::createBulletin};
  // Resolved once and held: every later step is made in the directory the
  // checks saw, whatever is put under its name meanwhile.
  host::HeldName held = orRaise(host::holdName(name_, true), opening);
  const std::string target = held.text;
  host::Expected<host::File> opened = host::openHeld(held, host::Access::write);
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
  if (!missing) refuseUnsafe(old, target, inputs, [&] { static_cast<void>(host::closeFile(old)); });
  held_ = 0;
  device_ = old.isDevice();
  orRaise(replacement_.begin(std::move(held), std::move(old)), creating);
  // A missing file written in place is made by the replacement, never over
  // another of that name, and the file actually opened is checked as an old
  // one is.
  if (missing && replacement_.inPlace() != host::InPlace::no)
    refuseUnsafe(replacement_.inPlaceFile(), target, inputs, [&] { replacement_.rollBack(); });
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
  orRaise(replacement_.commit(), {named(), FileStep::transfer, Location::closeBulletin, device_});
}

// A failed write leaves the old file whole, or, in place, what reached it.
void TextOutputFile::writeOut() {
  const host::Done wrote = replacement_.write(std::span(buffer_.data(), held_));
  held_ = 0;
  if (!wrote)
    raiseFileError({named(), FileStep::transfer, Location::writeBulletinBlock, device_}, wrote.failure());
}
