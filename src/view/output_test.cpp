#include "view/output.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::literals;
using view::characterEnd;
using view::Encoding;

namespace {

TEST(CharacterEnd, FinishesTheEscapeSequenceOrUtf8CharacterACutIsIn) {
  const struct {
    std::string_view block;
    std::size_t written;
    Encoding encoding;
    std::size_t end;
  } cases[] = {
      {"abc"sv, 0, Encoding::utf8, 0},
      {"abc"sv, 1, Encoding::utf8, 1},
      {"abc"sv, 3, Encoding::utf8, 3},
      // Inside a colour code, right after its ESC, right before its final byte.
      {"a\x1b[97;44mb"sv, 4, Encoding::utf8, 9},
      {"a\x1b[97;44mb"sv, 2, Encoding::utf8, 9},
      {"a\x1b[97;44mb"sv, 8, Encoding::utf8, 9},
      {"a\x1b[97;44mb"sv, 9, Encoding::utf8, 9},
      {"\x1b[2J\x1b[H"sv, 5, Encoding::utf8, 7},
      {"\x1b[2J\x1b[H"sv, 4, Encoding::utf8, 4},
      // A cut inside a block character: █ is E2 96 88.
      {"a\xE2\x96\x88z"sv, 2, Encoding::utf8, 4},
      {"a\xE2\x96\x88z"sv, 3, Encoding::utf8, 4},
      {"a\xE2\x96\x88z"sv, 4, Encoding::utf8, 4},
      // Code page 437 and ASCII bytes are characters of one byte.
      {"a\xE2\x96\x88z"sv, 2, Encoding::singleByte, 2},
      {"\x1b[0;1;37;44m\xDB\xDB"sv, 13, Encoding::singleByte, 13},
      {"\x1b[0;1;37;44m\xDB\xDB"sv, 6, Encoding::singleByte, 12},
      // A code long ago does not count.
      {"\x1b[0mabcdefghijklmnopqrstuvwxyz"sv, 25, Encoding::utf8, 25},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(characterEnd(entry.block, entry.written, entry.encoding), entry.end)
        << testing::PrintToString(std::string(entry.block)) << " cut after " << entry.written;
  }
}

}  // namespace
