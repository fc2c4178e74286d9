#include "bulletin/footer.h"

#include <cstdio>

#include "board_footer.h"

Footer builtInFooter() { return {kBoardName, kBoardPhone}; }

std::string footerRuleBroken(std::string_view text) {
  if (text.size() > kFooterTextBytes) {
    return "is " + std::to_string(text.size()) + " bytes long; the bulletin's footer has room for " +
           std::to_string(kFooterTextBytes);
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // The footer shows its bytes on every caller's screen as they stand, so
    // only those that mean the same on every one of them: printable ASCII.
    // "@" starts a colour or control code on the board ("@X4F" recolours
    // the rest of the line, "@CLS@" clears the caller's screen), and boards
    // differ on one that starts none, so the footer cannot show it as text.
    if (byte == '@') {
      return "byte " + std::to_string(at + 1) +
             " is \"@\", which the board takes as the start of a colour or control code";
    }
    if (byte < 0x20 || byte > 0x7E) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", byte);
      return "byte " + std::to_string(at + 1) + " is " + code +
             "; the bulletin's footer shows only printable ASCII (0x20 to 0x7E)";
    }
  }
  return {};
}

std::string footerText(std::string_view text) {
  std::string padded(text);
  if (padded.size() < kFooterTextBytes) padded.resize(kFooterTextBytes, ' ');
  return padded;
}

std::string_view unpadded(std::string_view text) { return text.substr(0, text.find_last_not_of(' ') + 1); }
