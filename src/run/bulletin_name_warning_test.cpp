#include <gtest/gtest.h>

#include <string>

#include "run/run_sequence.h"

namespace {

// Line 3 with the extension Zelvik puts after it: the bulletin is written
// under the doubled name, and the run says so; any other line 3 says nothing.
TEST(BulletinNameWarning, IsGivenOnlyForALine3EndingInTheExtension) {
  const std::string kWords =
      ": warning: written under this name, as line 3 of ZELVIK.CFG ends in .BBS and Zelvik "
      "puts .BBS after it (";
  struct Case {
    const char* line3;
    std::string warning;
  };
  const Case kCases[] = {
      {"gen/EDITORS", ""},
      {"gen/EDITORS.BBS",
       "zelvik: gen/EDITORS.BBS.BBS" + kWords + "line 3 gen/EDITORS writes gen/EDITORS.BBS)\n"},
      // DOS names know no case.
      {"editors.bbs", "zelvik: editors.bbs.BBS" + kWords + "line 3 editors writes editors.BBS)\n"},
      {".BBS", "zelvik: .BBS.BBS" + kWords + "an empty line 3 writes .BBS)\n"},
      {"EDITORS.BBS ", ""},  // the blank is part of the name
      {"EDITORSBBS", ""},
      {"BBS", ""},
      {"", ""},
      // The name is shown as the detail line shows one.
      {"gen/\x1B.BBS", "zelvik: gen/\\x1B.BBS.BBS" + kWords + "line 3 gen/\\x1B writes gen/\\x1B.BBS)\n"},
  };
  for (const Case& c : kCases) EXPECT_EQ(bulletinNameWarning(c.line3), c.warning) << c.line3;
}

}  // namespace
