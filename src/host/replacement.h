// Replacing a file in one step, as git's lock_file does: the new contents go
// into a new file beside the old one, which one rename then puts in its
// place, so that every reader sees the old file or the new one, whole.
//
// Every step is made in the target's directory as it was checked, held
// open, never by its name again.  The new file is the run's alone until it
// is complete: made without a name where the system can, else under one
// fixed, hidden name per file it replaces (".zelvik-EDIT.BBS" beside
// EDIT.BBS), for its user only, and locked without waiting.  A run killed
// on the way (SIGKILL) may leave it; the next run finds it by that name,
// takes its lock, and reuses it.  A leftover whose lock is free is dead,
// whatever process made it; a file under the name that is not the run's
// own, or is held, is left alone and the new file gets another name of the
// run's own.  Nothing else in the directory is ever looked at, so a run
// costs the same beside 200,000 files as in an empty directory.  A signal
// that ends the run (any of the one list in posix.h) and the exit
// remove the file.
//
// Where one step truly cannot be had the file is written in place instead:
// only for the causes of InPlace, each chosen here and nowhere else.  Any
// other failure of the new file is an error of its own, and the old file
// stays as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/host_files.h"

namespace host {

namespace native {
struct Directory;
}

// Why a file is written where it is rather than replaced.
enum class InPlace {
  no,
  notADiskFile,     // a FIFO or a character device, which has no old contents to keep
  closedDirectory,  // its directory takes no new file (the create refused: EACCES, EPERM)
  keptAttributes,   // an owner, group, ACL or extended attribute the run may not give a new file
  boundFile,        // the file is mounted elsewhere too
  // Its directory takes new names but lets none go (chattr +a): no rename
  // over the old file, and no removal of a new one.
  appendOnlyDirectory,
  // The system offers no rename there: EXDEV, ENOSYS, EINVAL, a mount point
  // (the file a mount of its own);
  // on Windows, a program that holds the file open without letting it be
  // replaced (a board showing it to a caller).
  noRename,
};

// The name of the new file that replaces the file named `base` (the last
// part of its name).
std::string newFileName(const std::string& base);

// The one writer of a replaced file.  begin, then write as often as there
// are bytes, then commit (or rollBack, which the destructor does too).
class Replacement {
 public:
  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { rollBack(); }

  // Starts replacing `target`, a name resolved and held (holdName), whose
  // old file is `old` (not open: there is none yet); both are the
  // replacement's from now on.  Every later step is made in the held
  // directory.  Fails, leaving nothing, when the new
  // file cannot be made or given the old one's attributes; succeeds with inPlace() set when the file is to be
  // written in place for one of the causes of InPlace (a missing file is then made now), with a new file
  // beside it otherwise.
  Done begin(HeldName target, File old);

  InPlace inPlace() const { return inPlace_; }
  // The file written in place, for the caller's own checks of it.
  const File& inPlaceFile() const { return old_; }

  // Writes all the bytes: into the new file, or, in place, into the old
  // file, which is emptied before the first of them (a device is not).  A
  // failed write rolls back: a new file is removed, a file written in place
  // is closed with what reached it.
  Done write(std::span<const unsigned char> bytes);

  // Flushes the new file (where the file system has a flush), renames it
  // over the target and flushes the directory, so that the replacement is
  // on the disk too.  Where the system offers no rename, the new bytes are
  // written into the old file itself, and inPlace() says why.  On a failure
  // the new file is gone and the target as it was.  In place: the old file
  // is emptied if nothing was written, and closed.
  Done commit();

  // Removes the new file, which is not to replace anything after all; a
  // file written in place is closed as it is.
  void rollBack();

 private:
  Done writeInPlace(std::span<const unsigned char> bytes);
  // The held directory, for the host's calls.
  native::Directory here() const;
  // The held new file's bytes into the old file, where no rename is offered.
  Done intoOldFile(const File& source);

  File new_;
  File old_;                     // the file written in place
  HeldName target_;              // what it replaces, its directory held
  std::string directoryName_;    // that directory's name
  std::string newName_;          // the new file's name, until it is renamed or removed
  bool newNamed_ = true;         // the new file has that name already (else: made without one)
  std::uint32_t finalMode_ = 0;  // the new file's mode once it is complete
  bool hadOld_ = false;
  FileId oldId_;
  InPlace inPlace_ = InPlace::no;
  bool cutPending_ = false;  // the old file is emptied before the first block
};

// A file written whole at once, as zelvik-view's pictures and pages are:
// begin, write, commit.
Done replaceWhole(HeldName target, File old, std::span<const unsigned char> bytes);

}  // namespace host
