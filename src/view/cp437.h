// Code page 437, the character set of the PC text screen that callers see.
#pragma once

#include <string>

namespace view {

// The character the PC screen shows for `byte`.  Bytes 0x01-0x1F and 0x7F are
// the screen's glyphs (smiley, hearts, arrows, house), not control codes, so
// nothing in a display file reaches a terminal as a control byte; 0x00 shows
// as a blank, as it does on the PC screen.
char32_t cp437Char(unsigned char byte);

// A printable ASCII stand-in for the character of `byte`: itself for ASCII,
// the base letter for an accented one, | - = + for lines and boxes, # for a
// full block, and so on; never a control code.
char cp437Ascii(unsigned char byte);

void appendUtf8(std::string& out, char32_t c);

}  // namespace view
