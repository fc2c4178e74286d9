// A bulletin display file as a caller's terminal shows it, for a UTF-8 terminal.
//
// The rules, byte by byte:
// - "@X" and two upper-case hexadecimal digits set the PC text attribute,
//   background digit first; a malformed one ("@x0f", "@X0G") is shown as text.
// - "@" + upper-case letters + "@" is a board control code and shows nothing;
//   "@CLS@" clears the screen (colour mode) or drops what this file has shown
//   so far (plain mode), so that the text holds what stays on the screen.
// - CR LF ends a line; so do a lone CR and a lone LF, which appear in files
//   edited on other systems and would otherwise garble the preview.  A line
//   end is written as LF alone.
// - 0x1A ends the file; any bytes after it are not shown.
// - Every other byte is its code page 437 character in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace view {

enum class Colours { off, on };

// With Colours::on the text carries ANSI SGR codes, and SGR 0 stands before
// every line end and at the end whenever a colour is in force, so the terminal
// is never left coloured.  With Colours::off it holds only the shown
// characters and line ends.
std::string renderDisplayFile(std::string_view file, Colours colours);

}  // namespace view
