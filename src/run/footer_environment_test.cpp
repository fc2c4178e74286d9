// Which footer a run carries, from the two variables' values.
#include "run/footer_environment.h"

#include <gtest/gtest.h>

namespace {

// The values go straight to footerInForce, so the cases do not depend on the variables of the
// process that runs the tests.
TEST(FooterInForce, EachTextIsTheVariablesWhereItIsSetPaddedTo13Bytes) {
  struct Case {
    const char* name;
    const char* phone;
    Footer footer;
    bool nameFromEnvironment;
    bool phoneFromEnvironment;
  };
  // Taken from the build, so the rows with an unset variable hold whichever texts are built in.
  const Footer built = builtInFooter();
  // The padding goes on the right: "555-0199" has 8 bytes and gets five blanks, while "Night Owl
  // BBS" fills all 13 and gets none.
  const Case kCases[] = {
      {nullptr, nullptr, built, false, false},
      {"Night Owl BBS", nullptr, {"Night Owl BBS", built.phone}, true, false},
      {nullptr, "555-0199", {built.name, "555-0199     "}, false, true},
      // Set but empty is set: all blanks, as an empty build option gives.
      {"", "", {"             ", "             "}, true, true},
      // Blanks of the sysop's own are kept as they stand.
      {"  BBS  ", " 1", {"  BBS        ", " 1           "}, true, true},
  };
  for (const Case& c : kCases) {
    const FooterInForce inForce = footerInForce(c.name, c.phone);
    // Null becomes "(unset)" first, since a std::string must not be made from a null pointer.
    const std::string what =
        std::string(c.name ? c.name : "(unset)") + " / " + (c.phone ? c.phone : "(unset)");
    EXPECT_EQ(inForce.footer.name, c.footer.name) << what;
    EXPECT_EQ(inForce.footer.phone, c.footer.phone) << what;
    EXPECT_EQ(inForce.nameFromEnvironment, c.nameFromEnvironment) << what;
    EXPECT_EQ(inForce.phoneFromEnvironment, c.phoneFromEnvironment) << what;
    EXPECT_EQ(inForce.refusal, "") << what;
  }
}

// footerInForce checks only values that come from a variable, so the built-in texts are put to the
// same rules here.
TEST(FooterInForce, TheBuiltInTextsKeepTheRulesTheyAreHeldTo) {
  const Footer built = builtInFooter();
  EXPECT_EQ(built.name.size(), kFooterTextBytes);
  EXPECT_EQ(built.phone.size(), kFooterTextBytes);
  EXPECT_EQ(footerRuleBroken(built.name), "");
  EXPECT_EQ(footerRuleBroken(built.phone), "");
}

TEST(FooterRules, AllowThirteenBytesOfPrintableAsciiButTheCodeSign) {
  struct Case {
    // A std::string rather than a C string, as one row has a zero byte inside, where a C string
    // would end.
    std::string text;
    std::string broken;
  };
  const std::string ascii = "; the bulletin's footer shows only printable ASCII (0x20 to 0x7E)";
  // The rows sit on both sides of each limit: blank and "~" pass, 0x1F and 0x7F do not. 0x80 and
  // 0xFF are negative where char is signed, so they catch a comparison made without a cast. Bytes
  // are counted from 1 and the first bad one is told: in "Owl @CLS@" that is byte 5, not 9.
  const Case kCases[] = {
      {"", ""},
      {std::string(13, '~'), ""},
      {" !\"#$%&'()*+,", ""},
      {std::string(14, 'x'), "is 14 bytes long; the bulletin's footer has room for 13"},
      // The length is told first: a long text of other bytes is too long too.
      {std::string(20, '\t'), "is 20 bytes long; the bulletin's footer has room for 13"},
      {std::string("a\x1F"), "byte 2 is 0x1F" + ascii},
      {std::string("\x7F"), "byte 1 is 0x7F" + ascii},
      {std::string("ab\x80"), "byte 3 is 0x80" + ascii},
      {std::string("\xFF"), "byte 1 is 0xFF" + ascii},
      {std::string("a\0b", 3), "byte 2 is 0x00" + ascii},
      {"Owl @CLS@", "byte 5 is \"@\", which the board takes as the start of a colour or control code"},
  };
  for (const Case& c : kCases) EXPECT_EQ(footerRuleBroken(c.text), c.broken) << c.text;
}

TEST(FooterInForce, AValueThatBreaksARuleIsTheRefusalNamingItsVariable) {
  EXPECT_EQ(footerInForce("Night Owl BBS!", nullptr).refusal,
            "zelvik: ZELVIK_BOARD_NAME: is 14 bytes long; the bulletin's footer has room for 13\n");
  // The name has exactly 13 bytes and passes, so the refusal must name the telephone's variable.
  // The line feed appears as 0x0A, which keeps the refusal on one line.
  EXPECT_EQ(footerInForce("Night Owl BBS", "5\n").refusal,
            "zelvik: ZELVIK_BOARD_PHONE: byte 2 is 0x0A; the bulletin's footer shows only printable ASCII "
            "(0x20 to 0x7E)\n");
}

}  // namespace
