#include "run/command_line.h"

#include <string_view>

#include "board_footer.h"
#include "build_info.h"

namespace {

std::string usage() {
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
             "More in ") +
         kMoreReading + ".\n";
}

// A footer text without the blanks that pad it to its 13 columns.
std::string_view trimmed(std::string_view text) { return text.substr(0, text.find_last_not_of(' ') + 1); }

// The footer is part of what was built, so it stands with the version.
std::string version() {
  return std::string("zelvik ") + kZelvikVersion + "\n" +
         "Bulletin footer: " + std::string(trimmed(kBoardName)) + ", " + std::string(trimmed(kBoardPhone)) +
         "\n" + kCopyrightAndLicence;
}

}  // namespace

std::string optionAnswer(int argc, const char* const* argv) {
  if (argc != 2) return {};
  const std::string_view option = argv[1];
  if (option == "-h" || option == "--help") return usage();
  if (option == "-V" || option == "--version") return version();
  return {};
}
