// A bulletin display file as a caller's terminal shows it.
//
// The rules, byte by byte:
// - "@X" and two upper-case hexadecimal digits set the PC text attribute,
//   background digit first; a malformed one ("@x0f", "@X0G") is shown as text.
// - "@" + 1 to 16 upper-case letters + "@" is a board control code and shows
//   nothing; "@CLS@" clears the screen.  A longer run of letters is text.
// - CR LF ends a line; so do a lone CR and a lone LF, which appear in files
//   edited on other systems and would otherwise garble the preview.
// - 0x1A ends the file; any bytes after it are not shown, nor read.
// - Every other byte is its code page 437 character.
//
// The file is read and shown in blocks of any size, a code cut by the end of
// a block included, so that the memory it takes does not grow with the file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host_console.h"

namespace view {

// What a display file says, in the order it says it.
class DisplaySink {
 public:
  virtual ~DisplaySink() = default;
  // Bytes shown as their characters, none of them a line end or 0x1A.
  virtual void text(std::string_view bytes) = 0;
  // The PC text attribute: background in the high four bits.
  virtual void attribute(int attribute) = 0;
  // A board control code, by its letters ("CLS").
  virtual void controlCode(std::string_view letters) = 0;
  virtual void lineEnd() = 0;
};

// Reads a display file in blocks and tells the sink what it says.
class DisplayParser {
 public:
  explicit DisplayParser(DisplaySink& sink) : sink_(sink) {}

  // The next bytes of the file.  Returns false once the 0x1A that ends the
  // file has been seen; bytes after it are not looked at.
  bool feed(std::string_view bytes);
  // The end of the file (also after 0x1A): a code cut short by it is text.
  void finish();
  bool ended() const { return ended_; }

  // "@" + 16 letters + "@".
  static constexpr std::size_t kLongestCode = 18;

 private:
  void take(char byte);
  void flushPending();

  DisplaySink& sink_;
  // The start of what may still become a code, at most kLongestCode bytes.
  char pending_[kLongestCode] = {};
  std::size_t pendingLength_ = 0;
  bool afterCr_ = false;
  bool ended_ = false;
};

enum class Colours { off, on };
using host::terminal::Charset;

// The preview for a terminal or a text file: each character in UTF-8, or as
// its ASCII stand-in (cp437.h).  With Colours::on the text carries ANSI SGR
// codes, and SGR 0 stands before every line end and at the end whenever a
// colour is in force, so the terminal is never left coloured; "@CLS@" clears
// the screen.  With Colours::off it holds only the shown characters and line
// ends, each LF alone, and "@CLS@" starts a new page (a form feed) unless
// nothing has been written yet.
class TerminalScreen : public DisplaySink {
 public:
  // Appends to `out`, which the caller writes out and empties as it likes.
  TerminalScreen(Colours colours, Charset charset, std::string& out);

  void text(std::string_view bytes) override;
  void attribute(int attribute) override { wanted_ = attribute; }
  void controlCode(std::string_view letters) override;
  void lineEnd() override;
  // The end of the file: the colour reset, if one is due.
  void finish();

 private:
  void resetIfColoured();

  Colours colours_;
  Charset charset_;
  std::string& out_;
  int wanted_;
  int sent_;
  bool wroteAnything_ = false;
};

}  // namespace view
