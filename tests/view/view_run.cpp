/*
 * Reads and writes whole files as raw bytes, and gives the running test an empty directory named
 * after its suite and test, cleared before use and removed with the object.
 */
#include "view_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

ViewDirectory::ViewDirectory() {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("zelvik-view-") + test->test_suite_name() + "-" + test->name();
  // Parameterised tests have '/' in their names, which would nest directories.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path_ = fs::path(testing::TempDir()) / name;
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ViewDirectory::~ViewDirectory() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}
