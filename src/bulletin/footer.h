// The two texts of the bulletin's footer line: the board's name and its
// telephone number.  The build fixes a pair; a run may be given another.
#pragma once

#include <string>
#include <string_view>

// Each text is 13 bytes, padded with blanks, so that the footer line keeps
// its 45 columns whatever the board.
inline constexpr std::size_t kFooterTextBytes = 13;

struct Footer {
  std::string name;
  std::string phone;
};

// The pair this build was configured with.
Footer builtInFooter();

// Why `text` cannot stand in the footer (it is longer than 13 bytes, or holds
// a byte the bulletin cannot show as text: anything but printable ASCII, and
// "@", which starts a code on the board), in words
// that follow a name ("is 15 bytes long; ..."); empty when it can.
std::string footerRuleBroken(std::string_view text);

// `text`, which keeps the rules, padded with blanks to 13 bytes.
std::string footerText(std::string_view text);

// A text as --version shows it: without the blanks that pad it.
std::string_view unpadded(std::string_view text);
