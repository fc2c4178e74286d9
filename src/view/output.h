// Standard output of zelvik-view: blocks of the preview, written so that a
// request to stop never leaves half a character or a colour on the terminal.
#pragma once

#include <cstddef>
#include <string_view>

namespace view {

// How the output's characters are cut into bytes: UTF-8 sequences, or one
// byte each (ASCII, code page 437).  An escape sequence (ESC [ parameters,
// then its final byte) is one character in both.
enum class Encoding { utf8, singleByte };

// Where the character ends that the first `written` bytes of `block` stop
// in: `written` itself when they stop between two characters.
std::size_t characterEnd(std::string_view block, std::size_t written, Encoding encoding);

class StandardOutput {
 public:
  // `coloured`: the output carries colour codes, which a stop must reset.
  StandardOutput(Encoding encoding, bool coloured) : encoding_(encoding), coloured_(coloured) {}

  // Writes a block, which ends between two characters.  When a stop is
  // requested meanwhile, the character being written is finished, the colours
  // are reset, and the program ends as the stop asks.  Returns false when
  // standard output failed; the failure has been reported, unless the reader
  // had gone (a closed pipe), which needs no message.
  bool write(std::string_view block);

  // Ends the program here when a stop was requested between two blocks.
  void stopIfRequested();

 private:
  [[noreturn]] void stop(std::string_view unfinished);

  Encoding encoding_;
  bool coloured_;
};

}  // namespace view
