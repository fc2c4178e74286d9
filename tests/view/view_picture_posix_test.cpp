// zelvik-view --png as a sysop runs it, drawing what callers see: the words
// the board puts in place of its macros are not in the picture, and every
// screen that "@CLS@" starts is, under the one before, as the web page has
// them.  The picture is held against the picture of the same screens
// written out by hand, which has neither macros nor screens to draw.
#include <gtest/gtest.h>

#include "png_picture.h"
#include "view/picture.h"
#include "view_run.h"

namespace {

class ViewPicture : public testing::Test {
 protected:
  // The picture zelvik-view draws of `bulletin`, read back.
  RgbPicture pictureOf(const std::string& bulletin) {
    writeFile(dir_ / "EDIT.BBS", bulletin);
    fs::remove(dir_ / "EDIT.png");
    const ViewRun result = runView(dir_.path(), {"--png", "EDIT.png", "EDIT.BBS"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    RgbPicture picture;
    std::string error;
    EXPECT_TRUE(loadPng((dir_ / "EDIT.png").string(), picture, error)) << error;
    return picture;
  }

  RunDirectory dir_;
};

TEST_F(ViewPicture, DrawsEveryScreenAndNoMacroAsCallersSeeThem) {
  if (!view::picturesAvailable()) GTEST_SKIP() << "built without libansilove";
  const struct {
    const char* what;
    std::string bulletin;
    std::string seen;  // the same, as callers see it
    std::uint32_t rows;
  } kCases[] = {
      {"a caller's name and a board's setting", "@X0F@MOREOFF@@BREAKON@@CLS@\r\n@X1FHi @USER@ @FIRST@!\r\n",
       "@X0F\r\n@X1FHi  !\r\n", 2},
      {"a screen in the middle of a line", "@X1Fone@CLS@@X4E\xDB\xDB two\r\n",
       "@X1Fone\r\n@X4E\xDB\xDB two\r\n", 2},
      {"screens ended by their lines, the colour kept", "@X1Fone\r\n@CLS@two\r\n\r\n@CLS@@X4Ethree\r\n",
       "@X1Fone\r\ntwo\r\n\r\n@X4Ethree\r\n", 4},
      // One row that shows nothing, as a blank does, and not a file the
      // library refuses to draw.
      {"nothing but a macro", "@USER@", " ", 1},
  };
  for (const auto& c : kCases) {
    const RgbPicture seen = pictureOf(c.seen);
    const RgbPicture drawn = pictureOf(c.bulletin);
    EXPECT_EQ(drawn.width, 640u) << c.what;
    EXPECT_EQ(drawn.height, c.rows * 16) << c.what;
    EXPECT_EQ(seen.height, c.rows * 16) << c.what;
    EXPECT_TRUE(drawn.rgb == seen.rgb) << c.what << ": not the picture of what callers see";
  }
  // The first cell of the second screen is the yellow block on red, not
  // the letter of the first screen's row.
  const RgbPicture drawn = pictureOf("@X1Fone@CLS@@X4E\xDB\xDB two\r\n");
  EXPECT_EQ(drawn.at(0, 16), 0xffff55u);
  EXPECT_EQ(drawn.at(7, 31), 0xffff55u);
  EXPECT_EQ(drawn.at(16, 0), 0x0000aau);
}

}  // namespace
