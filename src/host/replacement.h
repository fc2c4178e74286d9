// Replacing a file in one step: a new file beside the old one, which one
// rename puts in its place, so that every reader sees either, whole.  Every
// step is made in the directory as checked, held open.  The new file is the
// run's alone until complete: unnamed where the system can, else one fixed,
// hidden name (".zelvik-EDIT.BBS"), locked without waiting, so that a killed
// run's leftover is found by name and reused.  Nothing else in the directory
// is looked at, so a run beside 200,000 files costs what it costs alone.
// Only the causes of InPlace write in place; any other failure of the new
// file is an error, the old file kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/host_files.h"

namespace host {

namespace native {
struct Directory;
}

enum class InPlace {
  no,
  notADiskFile,         // a FIFO or a character device, which has no old contents to keep
  closedDirectory,      // its directory takes no new file (the create refused: EACCES, EPERM)
  keptAttributes,       // an owner, group, ACL or extended attribute the run may not give a new file
  boundFile,            // the file is mounted elsewhere too
  appendOnlyDirectory,  // chattr +a: no rename over it, no removal
  // EXDEV, ENOSYS, EINVAL, a mount point; on Windows a board that holds the
  // file open without letting it be replaced.
  noRename,
};

std::string newFileName(const std::string& base);

// The one writer of a replaced file: begin, write, commit (or rollBack).
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { rollBack(); }

  // `old` not open: there is none yet.  Fails, leaving nothing, when the new
  // file cannot be made or given the old one's attributes.
  Done begin(HeldName target, File old);

  InPlace inPlace() const { return inPlace_; }
  const File& inPlaceFile() const { return old_; }

  // In place, the old file is emptied before the first block (a device is
  // not).  A failure rolls back; a file in place keeps what reached it.
  Done write(std::span<const unsigned char> bytes);

  // Flush, rename, flush the directory; where no rename is offered, into the
  // old file (inPlace() says why).  On a failure the target is as it was.
  Done commit();

  void rollBack();

 private:
  Done writeInPlace(std::span<const unsigned char> bytes);
  // Made once, at begin: a copy at the rename or in a rollback could fail
  // for want of memory where no failure may come any more.
  const native::Directory& here() const { return here_; }
  Done intoOldFile(const File& source);

  File new_;
  File old_;                     // the file written in place
  HeldName target_;              // what it replaces, its directory held
  native::Directory here_;       // that directory, its handle and name
  std::string newName_;          // until it is renamed or removed
  bool newNamed_ = true;         // else made without one yet
  std::uint32_t finalMode_ = 0;  // once it is complete
  bool hadOld_ = false;
  FileId oldId_;
  InPlace inPlace_ = InPlace::no;
  bool cutPending_ = false;  // the old file is emptied before the first block
};

// zelvik-view's pictures and pages: begin, write, commit.
Done replaceWhole(HeldName target, File old, std::span<const unsigned char> bytes);

}  // namespace host
