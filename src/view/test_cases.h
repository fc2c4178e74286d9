// What the viewer's unit tests share: a row of a table of cases, a file and
// the bytes it becomes, with its name for the test; a file with one thing
// said of it, for a table inside a test; and the files of tests/fixtures.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

}  // namespace view_test
