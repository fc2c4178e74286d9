#include "view/ansi_art.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "view/test_cases.h"

using namespace std::literals;
using namespace view_test;

namespace {

constexpr std::size_t kSauce = 128;

std::string body(std::string_view file) {
  const std::string art = ansiArtFile(file, "20261222");
  EXPECT_GE(art.size(), kSauce + 1);
  return art.substr(0, art.size() - kSauce - 1);
}

class AnsiArt : public testing::TestWithParam<Case> {};

// The art before its 0x1A and the record.
TEST_P(AnsiArt, WritesTheseBytes) { EXPECT_EQ(body(GetParam().file), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, AnsiArt,
    testing::Values(
        Case{"text_without_colour", "ab"sv, "ab"},
        // The PC's eight colours in ANSI order, bold for a bright foreground
        // and blink for a bright background.
        Case{"every_foreground",
             "@X00a@X01b@X02c@X03d@X04e@X05f@X06g@X07h@X08i@X0Fj"sv,
             "\x1b[0;30;40ma\x1b[0;34;40mb\x1b[0;32;40mc\x1b[0;36;40md\x1b[0;31;40me\x1b[0;35;40mf"
             "\x1b[0;33;40mg\x1b[0;37;40mh\x1b[0;1;30;40mi\x1b[0;1;37;40mj\x1b[0m"},
        Case{"every_background",
             "@X10a@X20b@X30c@X40d@X50e@X60f@X70g@X80h@XF0i"sv,
             "\x1b[0;30;44ma\x1b[0;30;42mb\x1b[0;30;46mc\x1b[0;30;41md\x1b[0;30;45me"
             "\x1b[0;30;43mf\x1b[0;30;47mg\x1b[0;5;30;40mh\x1b[0;5;30;47mi\x1b[0m"},
        Case{"colour_goes_on_after_a_line_end", "@X1Fa\r\nb"sv,
             "\x1b[0;1;37;44ma\x1b[0m\r\n\x1b[0;1;37;44mb\x1b[0m"},
        Case{"code_at_end_of_file_sends_nothing", "ab@X1F"sv, "ab"},
        Case{"every_line_end_is_crlf", "a\rb\nc\r\nd\n\re"sv, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
        // The board control codes of a bulletin's first line.
        Case{"clear_screen", "@X0F@MOREOFF@@BREAKON@@CLS@\r\n@X07a"sv,
             "\x1b[2J\x1b[H\r\n\x1b[0;37;40ma\x1b[0m"},
        Case{"malformed_codes_are_text", "@x0f@X0G@ABC"sv, "@x0f@X0G@ABC"},
        // Bytes an ANSI terminal would act on or drop; the glyphs of the
        // other control bytes are shown as a PC screen shows them.
        Case{"null_is_a_blank", "a\0b"sv, "a b"},
        Case{"escape_cannot_start_a_code", "a\x1b[31mb"sv, "a<[31mb"},
        Case{"screen_glyphs_stay", "\x01\x07\x08\x7F\xDB\xFF"sv, "\x01\x07\x08\x7F\xDB\xFF"},
        Case{"eof_byte_ends_the_art", "@X1Fab\x1a" "cd"sv, "\x1b[0;1;37;44mab\x1b[0m"}),
    caseName);
// clang-format on

struct Record {
  std::string_view bytes;
  std::string_view field(std::size_t offset, std::size_t length) const {
    return bytes.substr(offset, length);
  }
  unsigned number(std::size_t offset, std::size_t length) const {
    unsigned value = 0;
    for (std::size_t i = length; i-- > 0;)
      value = value * 256 + static_cast<unsigned char>(bytes[offset + i]);
    return value;
  }
};

TEST(AnsiArtSauce, GivesTheExampleBulletinsWidthLinesAndFont) {
  const std::string art = ansiArtFile(fixture("example-bulletin.bbs"), "20261222");
  ASSERT_GT(art.size(), kSauce + 1);
  const std::size_t size = art.size() - kSauce - 1;
  EXPECT_EQ(art[size], '\x1a');
  const Record sauce{std::string_view(art).substr(size + 1)};
  EXPECT_EQ(sauce.field(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.field(7, 75), std::string(75, ' '));  // title, author, group
  EXPECT_EQ(sauce.field(82, 8), "20261222");
  EXPECT_EQ(sauce.number(90, 4), size);
  EXPECT_EQ(sauce.number(94, 1), 1u);   // character data
  EXPECT_EQ(sauce.number(95, 1), 1u);   // ANSi
  EXPECT_EQ(sauce.number(96, 2), 80u);  // columns: the screen's, not the 77 the lines fill
  EXPECT_EQ(sauce.number(98, 2), 8u);   // lines
  EXPECT_EQ(sauce.number(100, 4), 0u);
  EXPECT_EQ(sauce.number(104, 1), 0u);     // no comments
  EXPECT_EQ(sauce.number(105, 1), 0x02u);  // 8-pixel letters, no bright background
  EXPECT_EQ(sauce.field(106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  // Line 1 is the clear screen alone; line 2 starts white on black.
  const std::string start = "\x1b[2J\x1b[H\r\n\x1b[0;1;37;40m\xDB\x1b[0;1;37;47m\xDF";
  EXPECT_EQ(art.substr(0, start.size()), start);
}

// A viewer that reads the width wraps a full row at once; told the 77
// columns of the bulletin's lines, it would add an empty row at every CR LF.
// So the width is the caller's screen, whatever the lines hold.
TEST(AnsiArtSauce, GivesTheScreensWidthAndCountsALastLineWithoutItsEnd) {
  const std::string longLine = std::string(81, 'x') + "\r\n";
  // A file and the lines the record counts in it.
  const FileAnd<unsigned> cases[] = {
      {"", 0},
      {"@X1F@CLS@", 0},
      {"abc", 1},
      {"abc\r\n", 1},
      {"a\r\nabcde\r\nab", 3},
      {"@X1Fa@X2Eb@X3Fc\r\n\r\n", 2},
      {longLine, 1},
      {std::string(77, 'x') + "\r\n" + std::string(77, 'y'), 2},
  };
  for (const auto& entry : cases) {
    const std::string art = ansiArtFile(entry.file, "20261222");
    const Record sauce{std::string_view(art).substr(art.size() - kSauce)};
    EXPECT_EQ(sauce.number(96, 2), 80u) << entry.file;
    EXPECT_EQ(sauce.number(98, 2), entry.expected) << entry.file;
  }
}

TEST(AnsiArtSauce, AskForIceColoursWhenABrightBackgroundIsShown) {
  for (const auto& [file, flags] : {std::pair{"@X8Fa"sv, 0x03u}, std::pair{"@X8F"sv, 0x02u},
                                    std::pair{"@X7Fa@X8F\r\n"sv, 0x02u}, std::pair{"@X7Fa@XF0b"sv, 0x03u}}) {
    const std::string art = ansiArtFile(file, "20261222");
    EXPECT_EQ(static_cast<unsigned char>(art[art.size() - 23]), flags) << file;
  }
}

// The art written in blocks, the way zelvik-view streams it, is the same.
TEST(AnsiArtBlocks, EveryBlockSizeWritesTheSameFile) {
  const std::string file = fixture("example-bulletin.bbs");
  const std::string whole = ansiArtFile(file, "20261222");
  for (std::size_t size : {1u, 2u, 3u, 5u, 7u, 64u, 925u}) {
    std::string art;
    view::AnsiArtScreen screen(art);
    view::DisplayParser parser(screen);
    std::string written;
    for (std::size_t at = 0; at < file.size(); at += size) {
      parser.feed(std::string_view(file).substr(at, size));
      written += art;
      art.clear();
    }
    parser.finish();
    screen.finish("20261222");
    written += art;
    EXPECT_EQ(written, whole) << "blocks of " << size;
  }
}

}  // namespace
