// What ends a line:
//  - CR ends it, and an LF right after that CR belongs to the line end;
//  - a lone LF is text, and so is a CR right after an LF of the same line, so
//    LF CR never ends a line;
//  - NUL is dropped;
//  - the first 0x1A (Ctrl-Z) or the physical end ends the file, and the line
//    gathered so far with it.  Nothing after a 0x1A is ever read.
#include "input/text_line_reader.h"

#include <array>

#include "failure/file_errors.h"

namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr std::size_t kBlock = 4096;

bool endsARun(unsigned char byte) { return byte == kCr || byte == kLf || byte == kNul || byte == kEndOfFile; }

}  // namespace

bool TextInputFile::peek(unsigned char& byte) {
  if (ended_) return false;
  if (position_ == buffer_.size()) {
    std::array<unsigned char, kBlock> block{};
    const std::size_t read =
        orRaise(host::readNext(file_, block),
                {{FileRole::config, name_}, FileStep::transfer, Location::readConfigLine, file_.isDevice()});
    buffer_.assign(reinterpret_cast<const char*>(block.data()), read);
    position_ = 0;
    if (read == 0) return false;
  }
  byte = static_cast<unsigned char>(buffer_[position_]);
  if (byte == kEndOfFile) {
    ended_ = true;
    return false;
  }
  return true;
}

void TextInputFile::refuseLine(ErrorNumber number, std::string_view words) const {
  raiseRunTimeError(number, Location::readConfigLine, {FileRole::config, name_},
                    "line " + groupedDigits(static_cast<std::uint64_t>(line_)) + " " + std::string(words));
}

std::string TextInputFile::readTextLine() {
  unsigned char byte = 0;
  if (!peek(byte)) {
    refuseLine(ErrorNumber::inputPastEndOfFile, "is missing (a line ends with CR LF or CR, not LF alone)");
  }

  std::string line;
  std::uint64_t dropped = 0;  // NUL bytes of this line
  bool afterTextLf = false;   // the byte just taken was an LF kept in this line
  auto refuseBeyond = [&](std::uint64_t kept) {
    if (kept > kLongestLine) refuseLine(ErrorNumber::outOfStringSpace, "is longer than 32,767 bytes");
    if (kept + dropped > mostLineInput_) {
      refuseLine(ErrorNumber::outOfStringSpace, "runs on past 4 GiB without a line end");
    }
  };
  auto keep = [&](const char* bytes, std::size_t count) {
    refuseBeyond(line.size() + count);
    line.append(bytes, count);
  };
  while (peek(byte)) {
    const std::string& buffer = buffer_;
    std::size_t& at = position_;
    if (byte == kCr && !afterTextLf) {
      take();
      if (peek(byte) && byte == kLf) take();
      ++line_;
      return line;
    }
    if (byte == kCr || byte == kLf) {
      keep(&buffer[at], 1);
      afterTextLf = byte == kLf;
      take();
      continue;
    }
    // A run of bytes that are text as they stand, or of NULs, which are
    // dropped, is taken whole: a file of a gigabyte of either goes quickly.
    std::size_t end = at;
    if (byte == kNul) {
      while (end < buffer.size() && buffer[end] == '\0') ++end;
      dropped += end - at;
      refuseBeyond(line.size());
    } else {
      while (end < buffer.size() && !endsARun(static_cast<unsigned char>(buffer[end]))) ++end;
      keep(&buffer[at], end - at);
    }
    at = end;
    afterTextLf = false;
  }
  ++line_;
  return line;
}
