// Lines of a text file, read the way the board's own tools read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "failure/run_time_error.h"
#include "host/host_files.h"

// The longest line that is kept; a longer one is "Out of string space".
inline constexpr std::size_t kLongestLine = 32767;
// The most input one line may take, NUL bytes (which are dropped) included:
// more than any DOS file can hold, so that an endless source of NULs (a link
// to /dev/zero) ends too.
inline constexpr std::uint64_t kMostLineInput = std::uint64_t{1} << 32;

// ZELVIK.CFG open for reading, through a small buffer, under the name the
// run opened it by.  A smaller bound on a line's input lets a test reach it.
class TextInputFile {
 public:
  TextInputFile(host::File file, std::string_view name, std::uint64_t mostLineInput = kMostLineInput)
      : file_(std::move(file)), name_(name), mostLineInput_(mostLineInput) {}

  host::File& file() { return file_; }

  // The next line.  Raises "Input past end of file" when the file has ended
  // before the line begins, "Out of string space" for a line longer than
  // kLongestLine or one that takes more than the most input a line may take
  // (the rest of it is not read), and a file error when a read fails.
  std::string readTextLine();

 private:
  // The next byte without taking it; false at the physical end.
  bool peek(unsigned char& byte);
  void take() { ++position_; }
  // Raises `number` with the words about the line being read.
  [[noreturn]] void refuseLine(ErrorNumber number, std::string_view words) const;

  host::File file_;
  std::string name_;
  int line_ = 1;  // the number of the line being read
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;  // an end-of-file byte was met: nothing after it is read
  std::uint64_t mostLineInput_ = kMostLineInput;
};
