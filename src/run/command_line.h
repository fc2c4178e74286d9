// The command line: Zelvik takes no arguments, and a board's event line may
// pass it some, which it ignores.  Only a lone -h/--help or -V/--version is
// an option, answered without a run.
#pragma once

#include <string>

#include "run/footer_environment.h"

// The text to show for the command line, or nothing when it asks for a run.
// --version shows `footer`; it has no answer when the footer is refused.
std::string optionAnswer(int argc, const char* const* argv, const FooterInForce& footer);
