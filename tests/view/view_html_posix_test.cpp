// zelvik-view --html as a sysop runs it, in the board's directory: the page
// is written whole in one step beside the old one, and nothing that is not a
// page, nor the bulletin itself, is written over.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "fault_helper.h"
#include "view/test_cases.h"
#include "view_run.h"

namespace {

const std::string kNotAPage = "is not an HTML page, so it is not replaced";

class ViewPage : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(board_);
    writeFile(board_ / "EDIT.BBS", bulletin_);
  }

  // zelvik-view in the board's directory, its standard output and error in
  // files beside it.
  ViewRun run(const std::vector<std::string>& arguments) { return runView(board_, arguments, dir_.path()); }
  // The page asked for under `name`, what is there refused and left as it is.
  void expectNotReplaced(const char* what, const char* name);

  RunDirectory dir_;
  fs::path board_ = dir_ / "board";
  const std::string bulletin_ = view_test::fixture("example-bulletin.bbs");
};

// A new page, an old page replaced, and an old page reached through a link,
// which stays a link: the same page each time, and nothing else left.
TEST_F(ViewPage, WritesThePageWholeAndReplacesAnOldOne) {
  const std::string old = "<!DOCTYPE html>\n<title>yesterday</title>\n";
  std::string first;
  for (const char* name : {"NEW.html", "OUT.html", "LINK.html"}) {
    if (std::string(name) != "NEW.html") writeFile(board_ / "OUT.html", old);
    if (std::string(name) == "LINK.html") fs::create_symlink("OUT.html", board_ / "LINK.html");
    std::set<std::string> entries = fault::entriesOf(board_);
    entries.insert(name);
    const ViewRun result = run({"--html", name, "EDIT.BBS"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(fault::entriesOf(board_), entries) << name;
    const std::string page = readFile(board_ / (std::string(name) == "NEW.html" ? "NEW.html" : "OUT.html"));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << name;
    EXPECT_NE(page.find("<title>Callers By Editor \u2013 Zelvik Board</title>"), std::string::npos) << name;
    if (first.empty()) first = page;
    EXPECT_TRUE(fault::holds(page, first)) << name;
    EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << name;
  }
  EXPECT_TRUE(fs::is_symlink(board_ / "LINK.html"));
  EXPECT_EQ(fs::read_symlink(board_ / "LINK.html"), "OUT.html");
}

// What stands under the page's name and is not a page (the arguments
// swapped, a sysop's notes, a picture, what is no file at all) stays as it
// is, and the run says why.
TEST_F(ViewPage, RefusesToReplaceWhatIsNotAPage) {
  const struct {
    const char* what;
    const char* name;
    std::function<void(const fs::path&)> make;
  } kCases[] = {
      {"the bulletin's name swapped with the page's", "OTHER.BBS",
       [](const fs::path& p) { writeFile(p, "@X1Fother\r\n"); }},
      {"notes", "notes.txt", [](const fs::path& p) { writeFile(p, "call Bob about <html> tags\n"); }},
      {"notes that start with the tag's letters", "todo.html",
       [](const fs::path& p) { writeFile(p, "<HTML-notes: my todo list\n"); }},
      {"an empty file", "empty.html", [](const fs::path& p) { writeFile(p, ""); }},
      {"a picture", "pic.html", [](const fs::path& p) { writeFile(p, "\x89PNG\r\n\x1a\n"); }},
      {"a directory", "dir.html", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to a directory", "to-dir.html",
       [](const fs::path& p) {
         fs::create_directory(p.parent_path() / "d");
         fs::create_symlink("d", p);
       }},
      {"a FIFO", "fifo.html", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& c : kCases) {
    c.make(board_ / c.name);
    expectNotReplaced(c.what, c.name);
  }
}

// The null device's own numbers, made in the test's directory: only root may
// make a device, and only root could write over one.
TEST_F(ViewPage, RefusesToReplaceADevice) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "making a device node needs root";
  ASSERT_EQ(::mknod((board_ / "null.html").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  expectNotReplaced("a device", "null.html");
}

void ViewPage::expectNotReplaced(const char* what, const char* name) {
  const fs::path path = board_ / name;
  const std::string before = fs::is_regular_file(path) ? readFile(path) : "";
  const fs::file_type type = fs::symlink_status(path).type();
  const std::set<std::string> entries = fault::entriesOf(board_);
  const ViewRun result = run({"--html", name, "EDIT.BBS"});
  EXPECT_EQ(result.status, 1) << what;
  EXPECT_EQ(result.out, "") << what;
  EXPECT_EQ(result.err, "zelvik-view: " + std::string(name) + ": " + kNotAPage + "\n") << what;
  EXPECT_EQ(fs::symlink_status(path).type(), type) << what;
  if (fs::is_regular_file(path)) {
    EXPECT_TRUE(fault::holds(readFile(path), before)) << what;
  }
  EXPECT_EQ(fault::entriesOf(board_), entries) << what;
  EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << what;
}

// The bulletin named as its own page, by its name or by a second one.
TEST_F(ViewPage, RefusesToWriteThePageOverItsBulletin) {
  fs::create_hard_link(board_ / "EDIT.BBS", board_ / "SAME.html");
  for (const char* name : {"EDIT.BBS", "SAME.html"}) {
    const std::set<std::string> entries = fault::entriesOf(board_);
    const ViewRun result = run({"--html", name, "EDIT.BBS"});
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.err, "zelvik-view: " + std::string(name) + ": input file is output file\n") << name;
    EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << name;
    EXPECT_EQ(fault::entriesOf(board_), entries) << name;
  }
}

// A bulletin that cannot be had, or is larger than a page is made of: no
// page, and the old one kept.
TEST_F(ViewPage, KeepsTheOldPageWhenTheBulletinCannotBeHad) {
  const std::string old = "<!DOCTYPE html>\n<title>yesterday</title>\n";
  writeFile(board_ / "OUT.html", old);
  writeFile(board_ / "BIG.BBS", std::string(70000, 'x'));
  const struct {
    const char* bulletin;
    std::string message;
  } kCases[] = {
      {"NONE.BBS", "zelvik-view: NONE.BBS: No such file or directory\n"},
      {"BIG.BBS", "zelvik-view: BIG.BBS: too large for a page (more than 1000 lines or 64 KiB)\n"},
  };
  for (const auto& c : kCases) {
    const std::set<std::string> entries = fault::entriesOf(board_);
    const ViewRun result = run({"--html", "OUT.html", c.bulletin});
    EXPECT_EQ(result.status, 1) << c.bulletin;
    EXPECT_EQ(result.out, "") << c.bulletin;
    EXPECT_EQ(result.err, c.message) << c.bulletin;
    EXPECT_TRUE(fault::holds(readFile(board_ / "OUT.html"), old)) << c.bulletin;
    EXPECT_EQ(fault::entriesOf(board_), entries) << c.bulletin;
  }
}

}  // namespace
