// What the viewer's unit tests share: a row of a table of cases, a file and
// the bytes it becomes, with its name for the test; a file with one thing
// said of it, for a table inside a test; the files of tests/fixtures; and a
// whole file held in memory through each screen.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "view/ansi_art.h"
#include "view/display_file.h"

namespace view_test {

struct Case {
  const char* name;
  std::string_view file;
  std::string_view expected;
};

inline std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

template <class Expected>
struct FileAnd {
  std::string file;
  Expected expected;
};

// A file of tests/fixtures, whole.
inline std::string fixture(const char* name) {
  std::ifstream in(std::string(ZELVIK_VIEW_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A whole file, parsed onto `screen`.
inline void parseWhole(view::DisplaySink& screen, std::string_view file) {
  view::DisplayParser parser(screen);
  parser.feed(file);
  parser.finish();
}

// The whole preview of a file.
inline std::string renderDisplayFile(std::string_view file, view::Colours colours,
                                     view::Charset charset = view::Charset::utf8) {
  std::string out;
  view::TerminalScreen screen(colours, charset, out);
  parseWhole(screen, file);
  screen.finish();
  return out;
}

// The whole ANSI art file of a display file.
inline std::string ansiArtFile(std::string_view file, std::string_view date) {
  std::string out;
  view::AnsiArtScreen screen(out);
  parseWhole(screen, file);
  screen.finish(date);
  return out;
}

}  // namespace view_test
