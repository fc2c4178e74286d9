#include "view/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "view/test_cases.h"

using namespace std::literals;
using namespace view_test;

namespace {

// What libansilove is given to draw: the screens callers see, one under the
// other, and nothing that the board itself would put in place or act on.
class PictureSourceOf : public testing::TestWithParam<Case> {};

TEST_P(PictureSourceOf, IsWhatCallersSee) {
  const view::PictureSource drawn = view::pictureSource(GetParam().file);
  EXPECT_FALSE(drawn.tooLarge);
  EXPECT_EQ(drawn.file, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, PictureSourceOf,
    testing::Values(
        Case{"colours_in_their_place", "@X1Fa@X9E@X2Cb"sv, "@X1Fa@X9E@X2Cb"sv},
        // The board puts the caller's name in place of @USER@; the library
        // would draw the word.
        Case{"macros_show_nothing", "@X1FHi @USER@, @FIRST@!@MOREOFF@"sv, "@X1FHi , !"sv},
        Case{"a_long_run_of_letters_is_text", "@ABCDEFGHIJKLMNOPQ@"sv, "ABCDEFGHIJKLMNOPQ"sv},
        // Each screen under the one before, in the colour in force; the
        // library's @CLS@ would leave only the last.
        Case{"screens_one_under_the_other", "@X1Fone@CLS@two@CLS@@X4Ethree"sv,
             "@X1Fone\r\ntwo\r\n@X4Ethree"sv},
        // A screen that ends with its line, or that fills its row, is over
        // already; a clear before anything is shown clears nothing.
        Case{"a_screen_ended_by_its_line", "a\r\n@CLS@b\r\n\r\n@CLS@c"sv, "a\r\nb\r\n\r\nc"sv},
        Case{"a_screen_that_fills_its_row", std::string_view("@CLS@xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                                             "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx@CLS@b"),
             std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxb")},
        // The library is in the next row once a row is full: a line end
        // there would leave a row empty that the page does not have.
        Case{"a_line_that_fills_its_row", std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                                                           "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\nb\r\n\r\nc"),
             std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                              "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxb\r\n\r\nc")},
        Case{"nothing_before_the_first_clear", "@X0F@MOREOFF@@BREAKON@@CLS@\r\n@X07a"sv,
             "@X0F\r\n@X07a"sv},
        // Every line end as the page has it, a lone CR among them.
        Case{"line_ends", "a\rb\nc\r\nd"sv, "a\r\nb\r\nc\r\nd"sv},
        // An "@" that starts no code is left out, as the library leaves it;
        // it must not start one with what follows.
        Case{"a_lone_at_sign", "a@@X1Fb@x0f@"sv, "a@X1Fbx0f"sv}),
    caseName);
// clang-format on

// Screens one under the other make rows of their own: the rows drawn are
// held to the bound on lines, as the file's own line ends are.
TEST(PictureRows, HoldsTheScreensToTheBoundOnLines) {
  std::string screens;
  for (std::size_t i = 0; i < view::kPictureLines; ++i) screens += "a@CLS@";
  EXPECT_FALSE(view::pictureSource(screens).tooLarge);
  EXPECT_TRUE(view::pictureSource(screens + "a@CLS@b").tooLarge);
  EXPECT_FALSE(view::pictureSource(std::string(view::kPictureLines, '\n') + "@CLS@").tooLarge);
}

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
