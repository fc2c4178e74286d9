// A bulletin display file as an ANSI art file (.ANS), for boards that show
// those instead of "@X" display files.
//
// The file holds code page 437 bytes, the colours as ANSI SGR codes the way
// the PC's ANSI driver takes them (bold for a bright foreground, blink for a
// bright background), CR LF line ends, and at the end 0x1A and a SAUCE record
// that gives its width (the 80 columns of a caller's screen), its number of
// lines and its font.  A board control
// code becomes what it means on an ANSI terminal: "@CLS@" clears the screen
// and puts the cursor at the top left; the others become nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "view/display_file.h"

namespace view {

class AnsiArtScreen : public DisplaySink {
 public:
  // Appends to `out`, which the caller writes out and empties as it likes.
  explicit AnsiArtScreen(std::string& out) : out_(out) {}

  void text(std::string_view bytes) override;
  void attribute(int attribute) override { wanted_ = attribute; }
  void controlCode(std::string_view letters) override;
  void lineEnd() override;
  // The end of the art: the colour reset, then 0x1A and the SAUCE record,
  // dated `date` (CCYYMMDD).
  void finish(std::string_view date);

  // The record alone, as finish writes it.
  std::string sauce(std::string_view date) const;

 private:
  void resetIfColoured();
  void put(std::string_view bytes);
  void put(char byte);

  std::string& out_;
  int wanted_ = -1;
  int sent_ = -1;
  std::uint64_t size_ = 0;  // the bytes before 0x1A
  std::uint64_t lines_ = 0;
  bool lineOpen_ = false;  // characters since the last line end
  bool brightBackground_ = false;
};

}  // namespace view
