// The built zelvik-view, run as a sysop runs it, with its output redirected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ViewProgram : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) /
           (std::string("zelvik-view-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "good.bbs", std::ios::binary) << "@X1Fhi\xDB\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome run(const std::string& args) {
    const std::string command = "\"" ZELVIK_VIEW_PROGRAM "\" " + args + " >\"" + (dir_ / "out").string() +
                                "\" 2>\"" + (dir_ / "err").string() + "\"";
#ifdef _WIN32
    // cmd.exe takes off the first and the last quote of a command that has
    // more than two; a pair around the whole keeps the inner ones.
    int status = std::system(("\"" + command + "\"").c_str());
#else
    int status = std::system(command.c_str());
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return {status, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  std::string path(const char* name) const { return "\"" + (dir_ / name).string() + "\""; }

  fs::path dir_;
};

TEST_F(ViewProgram, ShowsPlainTextWhenOutputIsNotATerminal) {
  const Outcome result = run(path("good.bbs"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "hi█\n");
  EXPECT_EQ(result.err, "");
}

// A missing file is reported and the others are still shown.
TEST_F(ViewProgram, ReportsAMissingFileAndFails) {
  const Outcome result = run(path("missing.bbs") + " " + path("good.bbs"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hi█\n");
  EXPECT_EQ(result.err, "zelvik-view: " + (dir_ / "missing.bbs").string() + ": No such file or directory\n");
}

TEST_F(ViewProgram, RefusesToRunWithoutAFileOrWithAnUnknownOption) {
  const Outcome none = run("");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err.rfind("usage: zelvik-view [--plain] FILE...\n", 0), 0u) << none.err;

  const Outcome unknown = run("--colour " + path("good.bbs"));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("zelvik-view: --colour: unknown option\nusage:", 0), 0u) << unknown.err;
}

}  // namespace
