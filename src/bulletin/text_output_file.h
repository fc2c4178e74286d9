// The one text file Zelvik writes.  It receives exactly the bytes it is
// given: no byte is translated, and none is added but the CR LF of writeLine.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "failure/run_time_error.h"
#include "host/host_files.h"
#include "host/replacement.h"

// A file the run reads, which the output file must never turn out to be:
// its identity, the name the system knows it by (empty for standard output
// and error, which cannot be read back) and its name in the detail line;
// and the file itself, held open until the output file's checks are done,
// so that its number cannot be given to another file (the output file, say)
// in between.
struct InputFile {
  host::FileId id;
  std::string path;
  std::string_view name;
  host::File held = {};
};

class TextOutputFile {
 public:
  TextOutputFile() = default;
  TextOutputFile(const TextOutputFile&) = delete;
  TextOutputFile& operator=(const TextOutputFile&) = delete;
  // A file still open here (the run ended elsewhere): a new file is dropped,
  // so the old one stays whole; a file written in place gets what its buffer
  // holds.  Nothing is reported.
  ~TextOutputFile();

  // Opens `path` for writing, creating a missing file.  A disk file is
  // written as a new file beside it, which replaces it in one step at
  // close (host/replacement.h); only for the causes of host::InPlace (a
  // device or a FIFO, a directory closed to new files, attributes a new
  // file could not be given, a file bound elsewhere) the file itself is
  // written, its old contents kept until the first block.  A failure before
  // close leaves an existing file as it was.  Raises "Bad file name", "Path
  // not found", "Permission denied", "Path/File access error" or "Too many
  // files" ("Disk full" never: a new file that finds no room is "Too many
  // files"); "Path/File access error" too when the file opened is one of
  // the files `inputs` (a link to a file the run reads) or may be, or is a
  // block device, which is then left alone.  `inputs` is never left out:
  // a caller with none says so.
  void open(std::string_view path, std::span<const InputFile> inputs);
  void write(std::string_view text);
  void writeLine(std::string_view text);
  // Writes out the rest and closes; nothing is appended.  A disk file that
  // was never written to ends up empty.  A new file is flushed to the disk
  // and renamed over the old one.
  void close();

  static constexpr std::size_t kBlockSize = 512;

 private:
  // Raises "Disk full" when the file system takes fewer bytes than given:
  // a new file is dropped, a file written in place is closed first and keeps
  // what reached it; "Permission denied" or "Path/File access error" for
  // another failure.
  void writeOut();
  NamedFile named() const { return {FileRole::bulletin, name_}; }
  // Raises the refusal of a file that must not be written: one of `inputs`,
  // or one that may be, or a block device.  The file is let go first
  // (`letGo`), unwritten.
  void refuseUnsafe(const host::File& file, const std::string& path, std::span<const InputFile> inputs,
                    const std::function<void()>& letGo);

  std::string name_;  // as the run uses it, checked
  host::Replacement replacement_;
  bool device_ = false;  // written in place into a device or a FIFO
  std::array<unsigned char, kBlockSize> buffer_{};
  std::size_t held_ = 0;
};
