/*
 * Feeds display files, given as byte strings or fixtures, through the preview and compares the
 * result with the exact bytes expected. The colour and plain tables are each used twice: whole
 * through renderDisplayFile, then cut into blocks through a DisplayParser that writes to a
 * TerminalScreen. A new entry in either table must therefore hold for both routes. Later tests
 * cover the ASCII character set and a complete bulletin, whose expected look comes partly from a
 * second fixture and partly from text written here.
 */
#include "view/display_file.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>

#include "view/cp437.h"
#include "view/test_cases.h"

using namespace std::literals;
using view::Colours;

using namespace view_test;

namespace {

// ---- Code page 437: every range, as the plain preview shows it.

class Characters : public testing::TestWithParam<Case> {};

// The inputs are sv literals, whose length counts embedded nulls: "a\x00z"sv is three bytes long,
// where a plain C string would end after the a.
TEST_P(Characters, ShowAsTheirUnicodeCharacters) {
  // The cases leave out 0x0A, 0x0D and 0x1A, which end a line or the file and have no glyph to
  // compare. The @ in the ASCII case stays text because the letters after it run into [ with no
  // closing @, so it forms no control code.
  EXPECT_EQ(renderDisplayFile(GetParam().file, Colours::off), GetParam().expected);
  // No colour code, so the colour preview adds nothing.
  EXPECT_EQ(renderDisplayFile(GetParam().file, Colours::on), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cp437, Characters,
    testing::Values(
        Case{"null_shows_blank", "a\x00z"sv, "a z"},
        Case{"control_glyphs_01_to_09", "\x01\x02\x03\x04\x05\x06\x07\x08\x09"sv, "☺☻♥♦♣♠•◘○"},
        Case{"control_glyphs_0B_0C", "\x0B\x0C"sv, "♂♀"},
        Case{"control_glyphs_0E_to_19", "\x0E\x0F\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19"sv,
             "♫☼►◄↕‼¶§▬↨↑↓"},
        Case{"control_glyphs_1B_to_1F", "\x1B\x1C\x1D\x1E\x1F"sv, "←∟↔▲▼"},
        Case{"ascii_and_house_7F",
             " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
             "abcdefghijklmnopqrstuvwxyz{|}~\x7F"sv,
             " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
             "abcdefghijklmnopqrstuvwxyz{|}~⌂"},
        Case{"accented_letters_and_currency_80_to_AF",
             "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
             "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
             "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"sv,
             "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"},
        Case{"shades_B0_to_B2", "\xB0\xB1\xB2"sv, "░▒▓"},
        Case{"box_drawing_B3_to_DA",
             "\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6"
             "\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA"sv,
             "│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌"},
        Case{"blocks_DB_to_DF", "\xDB\xDC\xDD\xDE\xDF"sv, "█▄▌▐▀"},
        Case{"greek_and_mathematics_E0_to_FF",
             "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
             "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"sv,
             "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0"}),
    caseName);
// clang-format on

// ---- Display codes, line ends and the end of the file, with colours on.

// clang-format off
const Case kColourCases[] = {
        Case{"first_palette_entry", "@X00a"sv, "\x1b[30;40ma\x1b[0m"},
        Case{"last_palette_entry", "@XFFa"sv, "\x1b[97;107ma\x1b[0m"},
        Case{"every_foreground",
             "@X00a@X01b@X02c@X03d@X04e@X05f@X06g@X07h@X08i@X09j@X0Ak@X0Bl@X0Cm@X0Dn@X0Eo@X0Fp"sv,
             "\x1b[30;40ma\x1b[34;40mb\x1b[32;40mc\x1b[36;40md\x1b[31;40me\x1b[35;40mf"
             "\x1b[33;40mg\x1b[37;40mh\x1b[90;40mi\x1b[94;40mj\x1b[92;40mk\x1b[96;40ml"
             "\x1b[91;40mm\x1b[95;40mn\x1b[93;40mo\x1b[97;40mp\x1b[0m"},
        Case{"every_background",
             "@X00a@X10b@X20c@X30d@X40e@X50f@X60g@X70h@X80i@X90j@XA0k@XB0l@XC0m@XD0n@XE0o@XF0p"sv,
             "\x1b[30;40ma\x1b[30;44mb\x1b[30;42mc\x1b[30;46md\x1b[30;41me\x1b[30;45mf"
             "\x1b[30;43mg\x1b[30;47mh\x1b[30;100mi\x1b[30;104mj\x1b[30;102mk\x1b[30;106ml"
             "\x1b[30;101mm\x1b[30;105mn\x1b[30;103mo\x1b[30;107mp\x1b[0m"},
        // A colour is sent only where a character shows it.
        Case{"code_at_end_of_line_colours_the_next", "@X1Fab@X2E\r\ncd"sv,
             "\x1b[97;44mab\x1b[0m\n\x1b[93;42mcd\x1b[0m"},
        Case{"colour_goes_on_after_a_line_end", "@X1Fa\r\nb"sv,
             "\x1b[97;44ma\x1b[0m\n\x1b[97;44mb\x1b[0m"},
        Case{"code_at_end_of_file_sends_nothing", "ab@X1F"sv, "ab"},
        Case{"codes_in_a_row_send_the_last", "@X1F@X07@X2Ea"sv, "\x1b[93;42ma\x1b[0m"},
        Case{"repeated_code_sends_once", "@X1Fa@X1Fb"sv, "\x1b[97;44mab\x1b[0m"},
        Case{"blank_is_coloured", "@X70 "sv, "\x1b[30;47m \x1b[0m"},
        // Malformed colour codes are text, but a code may start right after one.
        Case{"lower_case_x", "@x0fa"sv, "@x0fa"},
        Case{"lower_case_digit", "@X0fa"sv, "@X0fa"},
        Case{"non_hex_digit", "@X0Ga"sv, "@X0Ga"},
        Case{"cut_short_by_end_of_file", "a@X0"sv, "a@X0"},
        Case{"cut_short_by_line_end", "@X0\r\nb"sv, "@X0\nb"},
        Case{"code_after_a_broken_one", "@X0@X1Fa"sv, "@X0\x1b[97;44ma\x1b[0m"},
        // Board control codes.
        Case{"clear_screen_mid_line", "@X1Fab@CLS@cd"sv,
             "\x1b[97;44mab\x1b[2J\x1b[Hcd\x1b[0m"},
        Case{"unknown_control_codes_show_nothing", "a@MOREOFF@b@BREAKON@@Q@c"sv, "abc"},
        Case{"not_control_codes",
             "@@ @abc@ @A1@ @A B@ @ABC"sv, "@@ @abc@ @A1@ @A B@ @ABC"},
        Case{"at_sign_before_a_code", "@@X1Fa"sv, "@\x1b[97;44ma\x1b[0m"},
        Case{"colour_code_wins_over_a_control_code", "@XAB@C"sv, "\x1b[96;102m@C\x1b[0m"},
        Case{"control_code_of_16_letters", "a@ABCDEFGHIJKLMNOP@b"sv, "ab"},
        Case{"seventeen_letters_are_text", "a@ABCDEFGHIJKLMNOPQ@b"sv, "a@ABCDEFGHIJKLMNOPQ@b"},
        Case{"control_code_cut_short_by_end_of_file", "a@MORE"sv, "a@MORE"},
        Case{"control_code_cut_short_by_a_line_end", "a@MORE\r\nb"sv, "a@MORE\nb"},
        // Line ends.
        Case{"crlf_lone_cr_lone_lf_each_end_a_line", "a\r\nb\rc\nd"sv, "a\nb\nc\nd"},
        Case{"cr_cr_lf_is_two_line_ends", "a\r\r\nb"sv, "a\n\nb"},
        Case{"lf_cr_is_two_line_ends", "a\n\rb"sv, "a\n\nb"},
        // 0x1A ends the file, colour reset included.
        Case{"eof_byte_mid_file", "@X1Fab\x1a" "cd\r\n@X2Eef"sv, "\x1b[97;44mab\x1b[0m"},
        Case{"eof_byte_first", "\x1a" "ab"sv, ""},
        Case{"empty_file", ""sv, ""},
};
// clang-format on

// ---- Plain preview: the characters only.

// clang-format off
const Case kPlainCases[] = {
        Case{"colour_codes_vanish", "@X1Fa@X2E\xDB\r\n@XFFb"sv, "a█\nb"},
        Case{"malformed_colour_codes_stay", "@x0fa@X0G"sv, "@x0fa@X0G"},
        // A clear starts a new page, once something has been written.
        Case{"clear_screen_is_a_form_feed", "ab\r\ncd@CLS@ef\r\ngh"sv, "ab\ncd\fef\ngh"},
        Case{"clear_screen_twice", "a@CLS@b@CLS@c"sv, "a\fb\fc"},
        Case{"clear_screen_after_a_line_end", "\r\n@CLS@a"sv, "\n\fa"},
        Case{"clear_screen_first_writes_nothing", "@X1F@CLS@@CLS@a"sv, "a"},
        Case{"unknown_control_code", "a@PAUSE@b"sv, "ab"},
        Case{"eof_byte", "ab\x1a" "cd"sv, "ab"},
};
// clang-format on

// Each table with the colours it is shown in.
class Preview : public testing::TestWithParam<std::tuple<Colours, Case>> {};

TEST_P(Preview, WritesTheseBytes) {
  // The names bind in tuple order, so the colours must stay first both in the parameter type and
  // in the Combine calls below.
  const auto& [colours, entry] = GetParam();
  EXPECT_EQ(renderDisplayFile(entry.file, colours), entry.expected);
}

// Picks the entry by type, which compiles only while the tuple holds exactly one Case. The colours
// can be left out of the name because the prefixes Colour and Plain already tell the two runs
// apart, but names must be unique within one table.
std::string previewName(const testing::TestParamInfo<std::tuple<Colours, Case>>& info) {
  return std::get<Case>(info.param).name;
}

// Combine pairs the one colour setting with each row, giving one test per entry. The tables can't
// share a setting, since the expected bytes differ: a clear screen in mid-file is "\x1b[2J\x1b[H"
// here and "\f" in the plain table.
INSTANTIATE_TEST_SUITE_P(Colour, Preview,
                         testing::Combine(testing::Values(Colours::on), testing::ValuesIn(kColourCases)),
                         previewName);
INSTANTIATE_TEST_SUITE_P(Plain, Preview,
                         testing::Combine(testing::Values(Colours::off), testing::ValuesIn(kPlainCases)),
                         previewName);

// ---- Blocks: the file read in pieces of any size shows the same.

// The preview of `file` fed to the parser in blocks of `size` bytes.
std::string renderInBlocks(std::string_view file, std::size_t size, Colours colours) {
  // The screen writes into this string and the parser into the screen, so the three are declared
  // in that order and destroyed in reverse.
  std::string out;
  view::TerminalScreen screen(colours, view::Charset::utf8, out);
  view::DisplayParser parser(screen);
  // The substr call shortens the last block by itself: "abcde" in blocks of 2 is fed as "ab", "cd"
  // and "e". The loop also stops once feed returns false at a 0x1A. The size must be at least 1,
  // or the position would not advance.
  for (std::size_t at = 0; at < file.size() && parser.feed(file.substr(at, size)); at += size) {
  }
  // Only now is it known that no more bytes follow, so an unfinished code such as the "@X0" in
  // "a@X0" can be settled as text.
  parser.finish();
  // The screen comes last because the parser's finish may still send it text, which has to stand
  // before the closing colour reset.
  screen.finish();
  return out;
}

TEST(Blocks, EveryBlockSizeShowsWhatTheWholeFileShows) {
  // The explicit span type gives both pairs the same type although the arrays differ in length, as
  // the braced list needs in order to be looped over.
  for (const auto& [cases, colours] : {std::pair{std::span<const Case>(kColourCases), Colours::on},
                                       std::pair{std::span<const Case>(kPlainCases), Colours::off}}) {
    for (const Case& entry : cases) {
      // Together the sizes cut codes and CR LF pairs at different places. For instance
      // "@X1Fa@X1Fb" in blocks of 4 arrives as "@X1F", "a@X1" and "Fb", so the parser has to carry
      // the half-read second code over to the next block. The largest size feeds the file whole,
      // and an empty file gets no round at all.
      for (std::size_t size = 1; size <= entry.file.size(); ++size) {
        EXPECT_EQ(renderInBlocks(entry.file, size, colours), entry.expected)
            << entry.name << ", blocks of " << size;
      }
    }
  }
}

// Nothing after the 0x1A is even looked at: the parser says the file has
// ended, and later blocks change nothing.
TEST(Blocks, TheEndOfFileByteEndsTheFeed) {
  std::string out;
  view::TerminalScreen screen(Colours::off, view::Charset::utf8, out);
  view::DisplayParser parser(screen);
  EXPECT_TRUE(parser.feed("ab"));
  // The literal is split because a hex escape takes in all hex digits that follow, so "\x1ad"
  // would not be 0x1A and then d.
  EXPECT_FALSE(
      parser.feed("c\x1a"
                  "d"));
  EXPECT_TRUE(parser.ended());
  // The end is remembered between calls: a later block is refused even though it holds no 0x1A
  // itself.
  EXPECT_FALSE(parser.feed("more"));
  parser.finish();
  // The c shares a block with the 0x1A but precedes it, so it is shown, while the d and "more" are
  // not. The screen's finish isn't called, so plain text has to be in the string by this point.
  EXPECT_EQ(out, "abc");
}

// ---- A locale that is not UTF-8: an ASCII stand-in for every character.

TEST(AsciiPreview, EveryByteHasOnePrintableAsciiCharacterAndAsciiStandsForItself) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
  for (int byte = 0; byte < 256; ++byte) {
    const char shown = view::cp437Ascii(static_cast<unsigned char>(byte));
    EXPECT_TRUE(shown >= 0x20 && shown <= 0x7E) << "byte " << byte;
    if (byte >= 0x20 && byte <= 0x7E) {
      EXPECT_EQ(shown, static_cast<char>(byte)) << "byte " << byte;
    }
  }
}

TEST(AsciiPreview, ShowsBoxesBlocksAndLettersAsAscii) {
  EXPECT_EQ(
      renderDisplayFile("\xDA\xC4\xBF\xB3\xC0\xD9\xC9\xCD\xBB\xBA\xDB\xDC\xDF\xB0\xB1\xB2\x82\x00\x03\x1B"sv,
                        Colours::off, view::Charset::ascii),
      "+-+|+++=+|#_=.:#e *<");
  // The character set changes only the glyph: the colour codes are still sent, with the reset
  // ahead of the line end.
  EXPECT_EQ(renderDisplayFile("@X1F\xDB\r\n", Colours::on, view::Charset::ascii), "\x1b[97;44m#\x1b[0m\n");
}

// ---- The example bulletin: 100 records, 10, 30 and 60 per editor.

std::size_t characters(std::string_view utf8) {
  std::size_t count = 0;
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character. "█"
  // is E2 96 88, and only E2 counts, so it adds one. The text must be valid UTF-8 for the count to
  // be right.
  for (char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

TEST(ExampleBulletin, PlainPreviewIsTheDrawingOfTheTable) {
  const std::string bulletin = fixture("example-bulletin.bbs");
  // An ASSERT, so that a fixture of another size ends the test here instead of failing in each
  // comparison below.
  ASSERT_EQ(bulletin.size(), 926u);
  const std::string drawing = fixture("example-bulletin.txt");

  // Line 1 holds only codes; after its clear screen the line end leaves the
  // top row empty, and the table follows it.
  EXPECT_EQ(renderDisplayFile(bulletin, Colours::off), "\n" + drawing);

  std::istringstream lines(drawing);
  std::string line;
  // Numbers follow the bulletin, whose first line is not in the drawing. Seven rows take it from 2
  // to 9, so the check after the loop also fails if a row is missing or added.
  int number = 2;
  for (; std::getline(lines, line); ++number) EXPECT_EQ(characters(line), 77u) << "line " << number;
  EXPECT_EQ(number, 9);
}

TEST(ExampleBulletin, StartsInColourWithAClearScreenAndTheTitleLine) {
  std::string halfBlocks;
  for (int i = 0; i < 28; ++i) halfBlocks += "▀";
  // The opening clear is sent in colour although nothing has been shown yet, while the plain
  // preview above leaves it out. The title row is 1 + 28 + 19 + 28 + 1 = 77 characters wide, and a
  // new colour code appears only where the colour changes.
  const std::string start =
      "\x1b[2J\x1b[H\n"
      "\x1b[97;40m█\x1b[97;47m" +
      halfBlocks + "\x1b[34;47m Callers By Editor \x1b[97;47m" + halfBlocks + "\x1b[90;40m█\x1b[0m\n";
  const std::string shown = renderDisplayFile(fixture("example-bulletin.bbs"), Colours::on);
  // Compares only the beginning. If the output is shorter than that, substr returns what there is
  // and the comparison fails without throwing.
  EXPECT_EQ(shown.substr(0, start.size()), start);
}

TEST(ExampleBulletin, AsciiPreviewKeepsTheTableReadable) {
  // Each row keeps its width of 77, since one ASCII character replaces one glyph; the upper half
  // blocks of the title row, for example, turn into 28 = signs on either side.
  const std::string expected =
      "\n"
      "#============================ Callers By Editor ============================#\n"
      "###+ Editor -----++ Users ++--------------------------- % of Total Users +###\n"
      "###| No Default  ||    10 ||  10.00 ======                               |###\n"
      "###| Line        ||    30 ||  30.00 ==================                   |###\n"
      "###| Full-Screen ||    60 ||  60.00 ==================================== |###\n"
      "###+-------------++-------++---------------------------------------------+###\n"
      "#_______________ Zelvik v1.0 * Zelvik Board  * 555-0142      _______________#\n";
  EXPECT_EQ(renderDisplayFile(fixture("example-bulletin.bbs"), Colours::off, view::Charset::ascii), expected);
}

}  // namespace
