/*
 * Turns a lone help or version option into the text to show, and gives an empty string for any
 * other command line, which the caller takes as a request for a run. The footer is settled
 * beforehand and handed in, so the version text shows the name and telephone that a bulletin would
 * carry.
 */
#include "run/command_line.h"

#include <string_view>

#include "build_info.h"

namespace {

std::string usage() {
  // The limit of 13 bytes and the barred "@" are written out by hand, so a change to the footer
  // rules must be made here too.
  return std::string(
             "Usage: zelvik\n"
             "Counts the board's users by editor and writes the bulletin its callers see.\n"
             "\n"
             "Run it in the board's directory. It reads ZELVIK.CFG there: line 2 is put in\n"
             "front of USERS.DAT to name the user file, which it only reads (and creates empty\n"
             "where it is missing); line 3 is put in front of .BBS to name the bulletin, which\n"
             "it writes. Lines end with CR LF or CR. It takes no options; other arguments are\n"
             "ignored. The status is 0 after a complete run and the error's number after a\n"
             "failure, which is reported on standard output, with the file and the reason on\n"
             "standard error.\n"
             "\n"
             "  -h, --help     show this text and exit\n"
             "  -V, --version  show the version, the bulletin's footer and the licence, and exit\n"
             "\n"
             "Environment:\n"
             "  ZELVIK_BOARD_NAME   the board's name in the bulletin's footer\n"
             "  ZELVIK_BOARD_PHONE  the board's telephone number in the bulletin's footer\n"
             "Each takes the place of the text built in, where it is set: at most 13 bytes of\n"
             "printable ASCII but \"@\". A value that breaks a rule is refused with status 2\n"
             "before any file is opened.\n"
             "\n"
             "More in ") +
         kMoreReading + ".\n";
}

// The footer stands with the version: what a bulletin of this run would
// carry, and where that came from.
std::string version(const FooterInForce& footer) {
  return std::string("zelvik ") + kZelvikVersion + "\n" + footerLine(footer) + kCopyrightAndLicence;
}

}  // namespace

std::string optionAnswer(int argc, const char* const* argv, const FooterInForce& footer) {
  // argc counts the program's name, so 2 means one argument: "-h -V" gives 3 and starts a run.
  if (argc != 2) return {};
  const std::string_view option = argv[1];
  // Help comes before the look at the refusal, so it is shown even when a footer variable breaks a
  // rule.
  if (option == "-h" || option == "--help") return usage();
  // With a footer refused there is none in force to show: the refusal stands.
  if ((option == "-V" || option == "--version") && footer.refusal.empty()) return version(footer);
  return {};
}
