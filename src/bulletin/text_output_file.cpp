#include "bulletin/text_output_file.h"

#include <utility>

#include "failure/failure_detail.h"
#include "input/file_names.h"

using host::FileError;

// Only a disk file is cut: a device or a FIFO has no old contents to lose,
// and takes the bytes as they come.
TextOutputFile::~TextOutputFile() {
  if (!file_.isOpen()) return;
  if (pendingCut_ && !file_.isDevice()) static_cast<void>(host::truncateToZero(file_));
  std::size_t written = 0;
  static_cast<void>(host::writeAll(file_, std::span(buffer_.data(), held_), written));
  static_cast<void>(host::closeFile(file_));
}

void TextOutputFile::open(std::string_view path, std::span<const InputFile> inputs) {
  const std::string hostPath = checkedHostName(path, FileRole::bulletin, Location::nameBulletin);
  host::OpenResult opened = host::openFile(hostPath, host::Access::write);
  if (opened.error == FileError::notFound) {
    opened = host::createFile(hostPath);
    if (opened.error != FileError::none) {
      raiseFileError(FileRole::bulletin, FileStep::create, opened.error, Location::createBulletin);
    }
  }
  if (opened.error != FileError::none) {
    raiseFileError(FileRole::bulletin, FileStep::open, opened.error, Location::openBulletin);
  }
  for (const InputFile& input : inputs) {
    if (host::sameFile(opened.file.id(), input.id)) {
      static_cast<void>(host::closeFile(opened.file));
      noteReason("is the same file as ", input.name);
      raiseRunTimeError(ErrorNumber::pathFileAccessError, Location::openBulletin);
    }
  }
  file_ = std::move(opened.file);
  held_ = 0;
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
  const bool device = file_.isDevice();
  const FileError closed = host::closeFile(file_);
  if (closed != FileError::none) {
    raiseFileError(FileRole::bulletin, FileStep::transfer, closed, Location::closeBulletin, device);
  }
}

void TextOutputFile::writeOut() {
  const bool device = file_.isDevice();
  if (std::exchange(pendingCut_, false) && !device) {
    const FileError cut = host::truncateToZero(file_);
    if (cut != FileError::none) {
      static_cast<void>(host::closeFile(file_));
      raiseFileError(FileRole::bulletin, FileStep::transfer, cut, Location::writeBulletinBlock, device);
    }
  }
  std::size_t written = 0;
  const FileError error = host::writeAll(file_, std::span(buffer_.data(), held_), written);
  held_ = 0;
  if (error != FileError::none) {
    // Closed before the report, so that what reached the disk stays and is
    // not written a second time at the end of the run.
    static_cast<void>(host::closeFile(file_));
    raiseFileError(FileRole::bulletin, FileStep::transfer, error, Location::writeBulletinBlock, device);
  }
}
