#include "run/footer_environment.h"

#include <cstdlib>

namespace {

// One text: the built-in one, or the variable's value where it is set and
// keeps the rules.  Only the first refusal is kept, so that it stays one line.
void take(const char* variable, const char* value, std::string& text, bool& fromEnvironment,
          std::string& refusal) {
  if (value == nullptr) return;
  if (const std::string broken = footerRuleBroken(value); !broken.empty()) {
    if (refusal.empty()) refusal = std::string("zelvik: ") + variable + ": " + broken + "\n";
    return;
  }
  text = footerText(value);
  fromEnvironment = true;
}

std::string source(const char* variable, bool fromEnvironment) {
  return fromEnvironment ? std::string("from ") + variable : std::string("built in");
}

}  // namespace

FooterInForce footerInForce(const char* name, const char* phone) {
  FooterInForce inForce;
  inForce.footer = builtInFooter();
  take(kBoardNameVariable, name, inForce.footer.name, inForce.nameFromEnvironment, inForce.refusal);
  take(kBoardPhoneVariable, phone, inForce.footer.phone, inForce.phoneFromEnvironment, inForce.refusal);
  return inForce;
}

FooterInForce footerFromEnvironment() {
  return footerInForce(std::getenv(kBoardNameVariable), std::getenv(kBoardPhoneVariable));
}

std::string footerLine(const FooterInForce& inForce) {
  return "Bulletin footer: " + std::string(unpadded(inForce.footer.name)) + ", " +
         std::string(unpadded(inForce.footer.phone)) + " (name " +
         source(kBoardNameVariable, inForce.nameFromEnvironment) + ", telephone " +
         source(kBoardPhoneVariable, inForce.phoneFromEnvironment) + ")\n";
}
