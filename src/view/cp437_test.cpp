#include "view/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each length boundary of the encoding, with its bytes spelled out.
TEST(Utf8Encoding, WritesEachLengthUpToItsLastCodePoint) {
  const struct {
    char32_t c;
    std::string bytes;
  } cases[] = {
      {0x20, " "},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2588, "\xE2\x96\x88"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& entry : cases) {
    std::string out = "x";
    view::appendUtf8(out, entry.c);
    EXPECT_EQ(out, "x" + entry.bytes) << std::hex << static_cast<unsigned long>(entry.c);
  }
}

// The renderer gives the line-end and end-of-file bytes other roles; their
// screen glyphs must still be in the table.
TEST(Cp437, KeepsTheScreenGlyphsOfBytesThePreviewUsesOtherwise) {
  EXPECT_EQ(view::cp437Char(0x0A), U'\u25D9');
  EXPECT_EQ(view::cp437Char(0x0D), U'\u266A');
  EXPECT_EQ(view::cp437Char(0x1A), U'\u2192');
}

}  // namespace
