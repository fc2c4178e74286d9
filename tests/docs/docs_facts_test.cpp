// Facts the documentation states that the tree can check: the tests it
// names exist, the files it names carry this build's version, and the paths
// that --help and the installed guide give are where this build installs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSource = ZELVIK_SOURCE_DIR;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> filesUnder(const fs::path& top, const std::set<std::string>& extensions) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    if (entry.is_regular_file() && extensions.count(entry.path().extension().string()) > 0) {
      files.push_back(entry.path());
    }
  }
  return files;
}

// Every test of the tree by its full name, as ctest and --gtest_filter know
// it: Suite.Name, Prefix/Suite.Name for each instantiation of a
// parameterised suite, and the tests CMake adds of its own.  Read from the
// sources, so that the tests of every platform are known on each.
std::set<std::string> testsOfTheTree() {
  const std::regex plain(R"(\bTEST(?:_F)?\(\s*(\w+)\s*,\s*(\w+)\s*\))");
  const std::regex parameterised(R"(\bTEST_P\(\s*(\w+)\s*,\s*(\w+)\s*\))");
  const std::regex instantiated(R"(\bINSTANTIATE_TEST_SUITE_P\(\s*(\w+)\s*,\s*(\w+)\s*,)");
  const std::regex added(R"(\badd_test\(\s*NAME\s+([\w.]+))");
  std::set<std::string> names;
  std::multimap<std::string, std::string> cases;     // suite, test
  std::multimap<std::string, std::string> prefixes;  // suite, prefix
  for (const char* folder : {"src", "tests", "fuzz"}) {
    for (const fs::path& file : filesUnder(kSource / folder, {".cpp", ".h", ".txt"})) {
      const std::string text = contentsOf(file);
      for (std::sregex_iterator it(text.begin(), text.end(), plain), end; it != end; ++it) {
        names.insert((*it)[1].str() + "." + (*it)[2].str());
      }
      for (std::sregex_iterator it(text.begin(), text.end(), parameterised), end; it != end; ++it) {
        cases.emplace((*it)[1].str(), (*it)[2].str());
      }
      for (std::sregex_iterator it(text.begin(), text.end(), instantiated), end; it != end; ++it) {
        prefixes.emplace((*it)[2].str(), (*it)[1].str());
      }
      for (std::sregex_iterator it(text.begin(), text.end(), added), end; it != end; ++it) {
        names.insert((*it)[1].str());
      }
    }
  }
  for (const auto& [suite, test] : cases) {
    const auto [first, last] = prefixes.equal_range(suite);
    for (auto it = first; it != last; ++it) names.insert(it->second + "/" + suite + "." + test);
  }
  return names;
}

// The tests a document names: `Suite.Name`, `Prefix/Suite.Name`, and with a
// trailing ellipsis the start of one (`Runs/DataSafety…`).  A file name such
// as `ZELVIK.CFG` or `OUT.png` is none: both parts of a test's name are
// words in CamelCase.
std::vector<std::string> testsNamedIn(const std::string& text) {
  const std::regex named(
      "`((?:[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*/)?[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*"
      "(?:\\.[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*(?:/\\w+)?(?:…)?|/[A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*…))`");
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), named), end; it != end; ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

bool exists(const std::set<std::string>& tests, std::string named) {
  static const std::string kEllipsis = "…";
  // A case of a parameterised test, `Prefix/Suite.Name/case`: the case's
  // name is made when the test runs, the test's is in the source.
  if (const std::size_t dot = named.find('.'), slash = named.rfind('/');
      dot != std::string::npos && slash != std::string::npos && slash > dot) {
    named.resize(slash);
  }
  if (!named.ends_with(kEllipsis)) return tests.count(named) > 0;
  const std::string start = named.substr(0, named.size() - kEllipsis.size());
  const auto next = tests.lower_bound(start);
  return next != tests.end() && next->starts_with(start);
}

TEST(Documentation, NamesOnlyTestsThatExist) {
  const std::set<std::string> tests = testsOfTheTree();
  ASSERT_GT(tests.count("Runs/DataSafety.TheUserFileNeverChangesAndAFailureBeforeTheBulletinKeepsIt"), 0u)
      << "the tests were not found where they are";
  std::vector<fs::path> documents = filesUnder(kSource / "docs", {".md"});
  documents.push_back(kSource / "README.md");
  std::size_t named = 0;
  for (const fs::path& document : documents) {
    for (const std::string& test : testsNamedIn(contentsOf(document))) {
      ++named;
      EXPECT_TRUE(exists(tests, test))
          << document.filename().string() << " names `" << test << "`, which is no test of the tree";
    }
  }
  EXPECT_GT(named, 50u) << "the documents' tests were not found where they are named";
}

// The README is the front door: what Zelvik is, how to try it, install it
// and schedule it, and where the rest is.  The rest has files of its own.
TEST(Documentation, KeepsTheReadmeAFrontDoorOfAtMost200Lines) {
  const std::string readme = contentsOf(kSource / "README.md");
  const auto lines = std::count(readme.begin(), readme.end(), '\n');
  EXPECT_LE(lines, 200) << "README.md has " << lines << " lines: move the rest to docs/sysop-guide.md, "
                        << "docs/developing.md or the manual pages";
  for (const char* pointer :
       {"docs/sysop-guide.md", "docs/developing.md", "bash .ci/run", "bash examples/run.sh"}) {
    EXPECT_NE(readme.find(pointer), std::string::npos) << "README.md does not name " << pointer;
  }
}

TEST(Documentation, NamesTheFilesOfThisVersion) {
  const std::regex versioned(R"(zelvik[-_]([0-9]+(?:\.[0-9]+)+)[-_.])");
  const std::regex pageVersion(R"re(^\.TH .*"Zelvik ([0-9.]+)")re");
  std::vector<fs::path> documents = filesUnder(kSource / "docs", {".md"});
  for (const char* other : {"README.md", "man/zelvik.1", "man/zelvik-view.1"})
    documents.push_back(kSource / other);
  std::size_t seen = 0;
  for (const fs::path& document : documents) {
    // roff writes a hyphen of a name as "\-".
    const std::string text = std::regex_replace(contentsOf(document), std::regex(R"(\\-)"), "-");
    for (const std::regex* pattern : {&versioned, &pageVersion}) {
      for (std::sregex_iterator it(text.begin(), text.end(), *pattern, std::regex_constants::match_default),
           end;
           it != end; ++it) {
        ++seen;
        EXPECT_EQ((*it)[1].str(), ZELVIK_VERSION) << document.filename().string() << ": " << (*it)[0].str();
      }
    }
  }
  EXPECT_GE(seen, 4u) << "the versioned names were not found where they stand";
}

// This build installed, as `cmake --install` does, into a directory of the
// test's own in place of the root.
class ThisInstall : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zelvik-install-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ChildOptions install;
    install.command = {ZELVIK_CMAKE, "--install", ZELVIK_BINARY_DIR};
    install.environment = {"DESTDIR=" + root_.string()};
    install.errors = likeOutput();
    const ChildEnd installed = runChild(install);
    ASSERT_EQ(installed.status, 0) << installed.output;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every path of `text` under the prefix of an install ("/usr" or
  // "/usr/local", as the documents name the package's and the other), that
  // names a file of Zelvik's, as this install would have it.
  std::vector<std::string> zelvikPathsOf(const std::string& text) const {
    const std::regex path(R"(/usr(?:/local)?((?:/[A-Za-z0-9._@-]+)+))");  // @: a template unit
    std::vector<std::string> paths;
    for (std::sregex_iterator it(text.begin(), text.end(), path), end; it != end; ++it) {
      std::string rest = (*it)[1].str();
      while (rest.ends_with(".")) rest.pop_back();  // the end of a sentence
      // A build for the Debian package installs no scheduler examples: the
      // package has its cron file and units from debian/.
      if (!ZELVIK_SCHEDULER_EXAMPLES && rest.find("/doc/zelvik/contrib") != std::string::npos) continue;
      if (rest.find("zelvik") != std::string::npos) paths.push_back(std::string(ZELVIK_PREFIX) + rest);
    }
    return paths;
  }

  void expectInstalled(const std::vector<std::string>& paths, const std::string& where) const {
    for (const std::string& path : paths) {
      EXPECT_TRUE(fs::exists(root_.string() + path))
          << where << " names " << path << ", which is not installed";
    }
  }

  fs::path root_;
};

TEST_F(ThisInstall, PutsEveryFileThatHelpNamesWhereItSays) {
  for (const char* program : {"zelvik", "zelvik-view"}) {
    ChildOptions asked;
    asked.command = {root_.string() + ZELVIK_PREFIX + "/bin/" + program, "--help"};
    const ChildEnd answer = runChild(asked);
    ASSERT_EQ(answer.status, 0) << program;
    const std::string& help = answer.output;
    std::vector<std::string> paths;
    const std::regex absolute(R"((/[A-Za-z0-9._-]+)+)");
    for (std::sregex_iterator it(help.begin(), help.end(), absolute), end; it != end; ++it) {
      std::string path = (*it)[0].str();
      while (path.ends_with(".")) path.pop_back();
      paths.push_back(path);
    }
    expectInstalled(paths, std::string(program) + " --help");
    if (std::string_view(program) == "zelvik") {
      EXPECT_FALSE(paths.empty()) << help;
    }
  }
}

TEST_F(ThisInstall, PutsTheSysopsGuideAsItStandsAndEveryFileItNames) {
  const std::string installed = root_.string() + ZELVIK_DOCDIR + "/sysop-guide.md";
  ASSERT_TRUE(fs::exists(installed)) << installed;
  const std::string guide = contentsOf(installed);
  EXPECT_EQ(guide, contentsOf(kSource / "docs/sysop-guide.md")) << "the guide is installed as it stands";
  const std::vector<std::string> paths = zelvikPathsOf(guide);
  EXPECT_GT(paths.size(), 5u) << "the guide's paths were not found where they stand";
  expectInstalled(paths, "the installed sysop's guide");
  // roff writes a hyphen of a name as "\-".
  const std::string page =
      std::regex_replace(contentsOf(kSource / "man/zelvik.1"), std::regex(R"(\\-)"), "-");
  expectInstalled(zelvikPathsOf(page), "zelvik(1)");
}

}  // namespace
