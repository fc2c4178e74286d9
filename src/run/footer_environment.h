// The footer of a run: the environment's ZELVIK_BOARD_NAME and
// ZELVIK_BOARD_PHONE where they are set, the built-in texts where not.  One
// package then serves every board, and a sysop sets the board's own in the
// schedule that runs it.
#pragma once

#include <string>

#include "bulletin/footer.h"

inline constexpr char kBoardNameVariable[] = "ZELVIK_BOARD_NAME";
inline constexpr char kBoardPhoneVariable[] = "ZELVIK_BOARD_PHONE";

struct FooterInForce {
  Footer footer;
  bool nameFromEnvironment = false;
  bool phoneFromEnvironment = false;
  // The detail line of a value that breaks a footer rule, ended by LF
  // ("zelvik: ZELVIK_BOARD_NAME: is 15 bytes long; ..."); the run is then
  // refused.  Empty when both texts keep the rules.
  std::string refusal;
};

// From the two values, each null where its variable is not set.  An empty
// value is set: the text is then all blanks, as an empty build option makes it.
FooterInForce footerInForce(const char* name, const char* phone);

// From this process's environment.
FooterInForce footerFromEnvironment();

// What --version shows: the two texts and where each came from.
std::string footerLine(const FooterInForce& inForce);
