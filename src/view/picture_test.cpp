/*
 * Checks that PictureInput keeps what comes before a 0x1A across several feeds, and that a file
 * exactly at the byte or line bound still passes.
 */
#include "view/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "view/test_cases.h"

namespace {

TEST(PictureInput, TakesTheFileUpToItsEndOfFileByte) {
  view::PictureInput input;
  EXPECT_TRUE(input.feed("@X1Fab\r\n"));
  // The literal is split because a hex escape takes in every hex digit after it, so "\x1aef" would
  // be one escape.
  EXPECT_FALSE(
      input.feed(std::string("cd\x1a"
                             "ef",
                             5)));
  EXPECT_FALSE(input.feed("more"));
  EXPECT_FALSE(input.tooLarge());
  EXPECT_EQ(input.file(), "@X1Fab\r\ncd");
}

TEST(PictureInput, RefusesMoreBytesOrLinesThanAPictureTakes) {
  std::string crLfLines;
  for (std::size_t i = 0; i < view::kPictureLines; ++i) crLfLines += "\r\n";
  // A file, and whether it is too large.
  const view_test::FileAnd<bool> cases[] = {
      {std::string(view::kPictureBytes, 'x'), false},
      {std::string(view::kPictureBytes + 1, 'x'), true},
      {std::string(view::kPictureBytes, 'x') + "\x1a" + "more", false},
      {std::string(view::kPictureLines, '\n'), false},
      {std::string(view::kPictureLines + 1, '\n'), true},
      {std::string(view::kPictureLines + 1, '\r'), true},
      // CR LF is one line end.
      {crLfLines, false},
  };
  for (const auto& entry : cases) {
    view::PictureInput input;
    // The result is not compared: it is false both past a bound and at a 0x1A, and tooLarge()
    // tells the two apart.
    input.feed(entry.file);
    EXPECT_EQ(input.tooLarge(), entry.expected) << entry.file.size() << " bytes";
  }
}

}  // namespace
