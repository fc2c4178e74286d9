// Lines of a text file, read the way the board's own tools read them.
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"

// A text file open for reading, through a small buffer.
class TextInputFile {
 public:
  explicit TextInputFile(host::File file) : file_(std::move(file)) {}
  // The same reader over bytes already in memory, without a file.
  static TextInputFile fromBytes(std::string bytes);

  host::File& file() { return file_; }

 private:
  friend std::string readTextLine(TextInputFile& input);
  // The next byte without taking it; false at the physical end.
  bool peek(unsigned char& byte);
  void take() { ++position_; }

  host::File file_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;  // an end-of-file byte was met: nothing after it is read
};

// The longest line that is kept; a longer one is "Out of string space".
inline constexpr std::size_t kLongestLine = 32767;

// The next line.  Raises "Input past end of file" when the file has ended
// before the line begins, "Out of string space" for a line longer than
// kLongestLine (the rest of it is not read), and a file error when a read fails.
std::string readTextLine(TextInputFile& input);
