/*
 * Checks how TextInputFile cuts bytes into lines, on input held in memory. A table of byte strings
 * goes through readThree, and each row is compared by the lines gathered and by the error that
 * stopped the reading. Separate tests cover what the table leaves out: calls repeated after the
 * end, the longest line, and the bound on one line's input, lowered by a second argument to
 * inMemoryText.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "in_memory_text.h"
#include "input/text_line_reader.h"
#include "raised_error.h"

namespace {

using namespace std::string_literals;

// Reads up to three lines the way the configuration is read; the error, if
// any, is the one raised for the line after the last one returned.
struct ThreeLines {
  std::vector<std::string> lines;
  std::optional<ErrorNumber> error;
};

ThreeLines readThree(const std::string& bytes) {
  TextInputFile input = inMemoryText(bytes);
  ThreeLines result;
  // Each line goes straight into result, so the lines read before a raise are kept; the raise also
  // leaves the loop, so no read follows a failed one.
  const std::optional<RunTimeError> error = raisedBy([&] {
    for (int i = 0; i < 3; ++i) result.lines.push_back(input.readTextLine());
  });
  if (error) result.error = error->errorNumber;
  return result;
}

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;  // the lines read before the end or the error
  std::optional<ErrorNumber> error;
};

// The s suffix keeps the NULs: without it "\0\0\0" would be an empty string. That row gives one
// empty line, as a byte is there when the line begins, and only the second read raises. In
// "a\n\r\rb\rc\r" the first CR follows a kept LF and is text, which clears afterTextLf, so the
// second CR ends the line.
const LineCase kCases[] = {
    {"CR LF line ends", "one\r\ntwo\r\nthree\r\n"s, {"one", "two", "three"}, {}},
    {"lone CR line ends", "one\rtwo\rthree\r"s, {"one", "two", "three"}, {}},
    {"a mixture of both", "one\rtwo\r\nthree\r"s, {"one", "two", "three"}, {}},
    {"LF-only ends make one line",
     "one\ntwo\nthree\n"s,
     {"one\ntwo\nthree\n"},
     ErrorNumber::inputPastEndOfFile},
    {"last line without a line end", "one\r\ntwo\r\nthree"s, {"one", "two", "three"}, {}},
    {"exactly two lines", "one\r\ntwo\r\n"s, {"one", "two"}, ErrorNumber::inputPastEndOfFile},
    {"an empty file", ""s, {}, ErrorNumber::inputPastEndOfFile},
    {"empty lines are lines", "\r\n\r\n\r\n"s, {"", "", ""}, {}},
    {"a CR first in a line ends it empty", "\rx\r\r"s, {"", "x", ""}, {}},
    {"CR CR LF: an empty line, then the LF ends nothing", "a\r\r\nb\r"s, {"a", "", "b"}, {}},
    {"Ctrl-Z after line 3 changes nothing", "one\r\ntwo\r\nthree\r\n\x1A"s, {"one", "two", "three"}, {}},
    {"Ctrl-Z inside line 2 ends the file",
     "one\r\ntw\x1Ao\r\nthree\r\n"s,
     {"one", "tw"},
     ErrorNumber::inputPastEndOfFile},
    {"nothing after Ctrl-Z is read",
     "one\r\n\x1A\r\ntwo\r\nthree\r\n"s,
     {"one"},
     ErrorNumber::inputPastEndOfFile},
    {"LF CR inside a line is text", "x\r\na\n\rb\r\nc\r\n"s, {"x", "a\n\rb", "c"}, {}},
    {"only the CR right after a kept LF is text", "a\n\r\rb\rc\r"s, {"a\n\r", "b", "c"}, {}},
    {"a NUL between LF and CR lets the CR end the line", "a\n\0\rb\rc\r"s, {"a\n", "b", "c"}, {}},
    {"NUL bytes disappear", "o\0ne\r\n\0t\0wo\0\r\nthree\r\n"s, {"one", "two", "three"}, {}},
    {"a file of NULs is one empty line", "\0\0\0"s, {""}, ErrorNumber::inputPastEndOfFile},
    {"blanks, tabs, quotes and commas are kept",
     " a\t\"b\", \r\n C:\\X \r\nz \r\n"s,
     {" a\t\"b\", ", " C:\\X ", "z "},
     {}},
    {"bytes above 127 are kept", "\x80\xFF\r\n\xDB\r\n\xB3\r\n"s, {"\x80\xFF", "\xDB", "\xB3"}, {}},
    {"LF after a line end's LF starts the next line", "a\r\n\nb\r\nc\r\n"s, {"a", "\nb", "c"}, {}},
};

// The table's tests run as Cases/ReadTextLine, so the plain tests below can use the name
// ReadTextLine without this fixture.
class ReadTextLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadTextLine, GivesTheLinesAndTheError) {
  const LineCase& c = GetParam();
  const ThreeLines got = readThree(c.bytes);
  EXPECT_EQ(got.lines, c.lines) << c.what;
  EXPECT_EQ(got.error, c.error) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTextLine, ::testing::ValuesIn(kCases));

TEST(ReadTextLine, EveryLaterCallFailsOnceTheFileHasEnded) {
  // Split in two because "\x1Ab" would take the b as a further hex digit.
  TextInputFile input = inMemoryText(
      "a\r\x1A"
      "b\r"s);
  EXPECT_EQ(input.readTextLine(), "a");
  // The look for an LF after the first CR has already met the 0x1A and set ended_, so both calls
  // fail at once and never reach the b.
  for (int i = 0; i < 2; ++i) {
    const std::optional<RunTimeError> error = raisedBy([&] { input.readTextLine(); });
    ASSERT_TRUE(error) << "read past the end";
    EXPECT_EQ(error->errorNumber, ErrorNumber::inputPastEndOfFile);
    EXPECT_EQ(error->location, Location::readConfigLine);
  }
}

TEST(ReadTextLine, KeepsALineOfTheLongestLengthWhole) {
  const std::string longest(kLongestLine, 'x');
  // The 32,767 bytes and the CR fill eight blocks of 4,096, so with full reads the LF opens the
  // ninth and is found only after a refill. Reading "next" shows that it was taken.
  TextInputFile input = inMemoryText(longest + "\r\nnext\r\n");
  EXPECT_EQ(input.readTextLine(), longest);
  EXPECT_EQ(input.readTextLine(), "next");
}

TEST(ReadTextLine, RefusesALineOneByteLonger) {
  // The length is checked before a run is appended, so the raise comes before the line end is
  // reached.
  TextInputFile input = inMemoryText(std::string(kLongestLine + 1, 'x') + "\r\n");
  const std::optional<RunTimeError> error = raisedBy([&] { input.readTextLine(); });
  ASSERT_TRUE(error) << "a line longer than the bound was read";
  EXPECT_EQ(error->errorNumber, ErrorNumber::outOfStringSpace);
}

TEST(ReadTextLine, DroppedNulsDoNotCountTowardsTheBound) {
  std::string bytes;
  // Makes 65,534 bytes, of which half are kept; the physical end closes the line.
  for (std::size_t i = 0; i < kLongestLine; ++i) bytes += "x\0"s;
  TextInputFile input = inMemoryText(bytes);
  EXPECT_EQ(input.readTextLine(), std::string(kLongestLine, 'x'));
}

}  // namespace

// The bound on a line's input, NULs and kept bytes together, lowered here to
// 10 bytes so that both sides of it fit in a test.
TEST(ReadTextLine, BoundsTheInputOfOneLineNulBytesIncluded) {
  // A line is refused once kept and dropped bytes together pass 10; its CR LF is not counted, so
  // ten NULs pass. In "ten NULs and a byte" the x makes 11.
  const struct {
    const char* what;
    std::string bytes;
    bool refused;
  } kBounds[] = {
      {"ten NULs", std::string(10, '\0') + "\r\n", false},
      {"eleven NULs", std::string(11, '\0') + "\r\n", true},
      {"five bytes and five NULs", "ab\0c\0\0d\0e\0\r\n"s, false},
      {"five bytes and six NULs", "ab\0c\0\0d\0e\0\0\r\n"s, true},
      {"ten NULs and a byte", std::string(10, '\0') + "x\r\n", true},
      // The bound is per line: each of these is within it.
      {"two lines of nine NULs", std::string(9, '\0') + "\r" + std::string(9, '\0') + "\r", false},
  };
  for (const auto& c : kBounds) {
    TextInputFile input = inMemoryText(c.bytes, 10);
    const std::optional<RunTimeError> error = raisedBy([&] { input.readTextLine(); });
    EXPECT_EQ(error.has_value(), c.refused) << c.what;
    if (!error) continue;
    EXPECT_EQ(error->errorNumber, ErrorNumber::outOfStringSpace) << c.what;
    EXPECT_EQ(error->location, Location::readConfigLine) << c.what;
  }
  // The loop above reads just one line of each case. Here both are read: the count of dropped
  // bytes starts again at 0 in each call, while a running total would reach 18 and be refused.
  TextInputFile input = inMemoryText(std::string(9, '\0') + "\r" + std::string(9, '\0') + "\r", 10);
  EXPECT_EQ(input.readTextLine(), "");
  EXPECT_EQ(input.readTextLine(), "");
}
