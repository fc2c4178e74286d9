// zelvik-view --html and --html-fragment as a sysop runs them, in the
// board's directory: the page or the fragment is written whole in one step
// beside the old one, and nothing that is not a page (a fragment: empty or
// an earlier fragment), nor the bulletin itself, is written over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "fault_helper.h"
#include "view/html_page.h"
#include "view/test_cases.h"
#include "view_posix.h"
#include "view_run.h"

namespace {

const std::string kNotAPage = "is not an HTML page, so it is not replaced";
const std::string kNotAFragment = "is neither empty nor a fragment zelvik-view wrote, so it is not replaced";
const std::string kYesterday = "@X1Fyesterday's bulletin\r\n";

// What stands under the output's name: of the page, one page; of the
// fragment, an earlier fragment.
const struct Output {
  const char* option;
  const char* refused;
  std::string old;
} kOutputs[] = {
    {"--html", kNotAPage.c_str(), "<!DOCTYPE html>\n<title>yesterday</title>\n"},
    {"--html-fragment", kNotAFragment.c_str(), view::htmlFragment(kYesterday)},
};

// What the sysop has under an output's name, made there by `make`.
struct Standing {
  const char* what;
  const char* name;
  std::function<void(const fs::path&)> make;
};

// These cases, then what is not text (a picture) or no file at all: neither
// a page nor a fragment.
std::vector<Standing> andWhatIsNoText(std::vector<Standing> cases) {
  cases.insert(
      cases.end(),
      {
          {"a picture", "pic.html", [](const fs::path& p) { writeFile(p, "\x89PNG\r\n\x1a\n"); }},
          {"a directory", "dir.html", [](const fs::path& p) { fs::create_directory(p); }},
          {"a link to a directory", "to-dir.html",
           [](const fs::path& p) {
             fs::create_directory(p.parent_path() / "d");
             fs::create_symlink("d", p);
           }},
          {"a FIFO", "fifo.html", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      });
  return cases;
}

class ViewPage : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(board_);
    writeFile(board_ / "EDIT.BBS", bulletin_);
  }

  // zelvik-view in the board's directory, its standard output and error in
  // files beside it.
  ViewRun run(const std::vector<std::string>& arguments) { return runView(board_, arguments, dir_.path()); }
  // The output asked for under `name`, what is there refused and left as it
  // is.
  void expectNotReplaced(const char* what, const char* name, const Output& output = kOutputs[0]);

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
  const std::vector<Standing> kCases = andWhatIsNoText({
      {"the bulletin's name swapped with the page's", "OTHER.BBS",
       [](const fs::path& p) { writeFile(p, "@X1Fother\r\n"); }},
      {"notes", "notes.txt", [](const fs::path& p) { writeFile(p, "call Bob about <html> tags\n"); }},
      {"notes that start with the tag's letters", "todo.html",
       [](const fs::path& p) { writeFile(p, "<HTML-notes: my todo list\n"); }},
      {"an empty file", "empty.html", [](const fs::path& p) { writeFile(p, ""); }},
  });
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
  for (const Output& output : kOutputs) expectNotReplaced(output.option, "null.html", output);
}

void ViewPage::expectNotReplaced(const char* what, const char* name, const Output& output) {
  const fs::path path = board_ / name;
  const std::string before = fs::is_regular_file(path) ? readFile(path) : "";
  const fs::file_type type = fs::symlink_status(path).type();
  const std::set<std::string> entries = fault::entriesOf(board_);
  const ViewRun result = run({output.option, name, "EDIT.BBS"});
  EXPECT_EQ(result.status, 1) << what;
  EXPECT_EQ(result.out, "") << what;
  EXPECT_EQ(result.err, "zelvik-view: " + std::string(name) + ": " + output.refused + "\n") << what;
  EXPECT_EQ(fs::symlink_status(path).type(), type) << what;
  if (fs::is_regular_file(path)) {
    EXPECT_TRUE(fault::holds(readFile(path), before)) << what;
  }
  EXPECT_EQ(fault::entriesOf(board_), entries) << what;
  EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << what;
}

// The bulletin named as its own page or fragment, by its name or by a
// second one.
TEST_F(ViewPage, RefusesToWriteThePageOverItsBulletin) {
  fs::create_hard_link(board_ / "EDIT.BBS", board_ / "SAME.html");
  for (const Output& output : kOutputs) {
    for (const char* name : {"EDIT.BBS", "SAME.html"}) {
      const std::string what = std::string(output.option) + " " + name;
      const std::set<std::string> entries = fault::entriesOf(board_);
      const ViewRun result = run({output.option, name, "EDIT.BBS"});
      EXPECT_EQ(result.status, 1) << what;
      EXPECT_EQ(result.err, "zelvik-view: " + std::string(name) + ": input file is output file\n") << what;
      EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << what;
      EXPECT_EQ(fault::entriesOf(board_), entries) << what;
    }
  }
}

// The page looked at is the page replaced.  zelvik-view is shown a FIFO,
// whose open waits for its writer after the page has been looked at; while
// it waits, the sysop's notes are renamed over the page.  The notes are not
// replaced by a page they were never checked to be.
TEST_F(ViewPage, ReplacesOnlyThePageItLookedAt) {
  for (const Output& output : kOutputs) {
    const std::string what = output.option;
    writeFile(board_ / "OUT.html", output.old);
    const fs::path fifo = board_ / "EDIT.FIFO";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notes = "call Bob about the page\n";
    writeFile(board_ / "notes.txt", notes);
    const int out = ::open((dir_ / "view.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((dir_ / "view.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ViewStart start;
    start.arguments = {output.option, "OUT.html", "EDIT.FIFO"};
    start.directory = board_.string();
    start.output = out;
    start.error = err;
    ChildProcess view = startView(start);
    ::close(out);
    ::close(err);
    // Met once zelvik-view opens it: the page has been looked at by then.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0) << what;
    fs::rename(board_ / "notes.txt", board_ / "OUT.html");
    ASSERT_EQ(::write(writer, bulletin_.data(), bulletin_.size()), static_cast<ssize_t>(bulletin_.size()));
    ::close(writer);
    const ChildEnd end = view.finish();
    EXPECT_EQ(end.status, 1) << what;
    EXPECT_EQ(readFile(dir_ / "view.out"), "") << what;
    EXPECT_EQ(readFile(dir_ / "view.err"),
              "zelvik-view: OUT.html: was replaced by another file meanwhile, so it is not replaced\n")
        << what;
    EXPECT_TRUE(fault::holds(readFile(board_ / "OUT.html"), notes)) << what;
    EXPECT_EQ(fault::entriesOf(board_), (std::set<std::string>{"EDIT.BBS", "EDIT.FIFO", "OUT.html"})) << what;
  }
}

// A bulletin that cannot be had, or is larger than a page is made of: no
// page or fragment, and the old one kept whole.
TEST_F(ViewPage, KeepsTheOldPageWhenTheBulletinCannotBeHad) {
  writeFile(board_ / "BIG.BBS", std::string(70000, 'x'));
  const struct {
    const char* bulletin;
    std::string message;
  } kCases[] = {
      {"NONE.BBS", "zelvik-view: NONE.BBS: No such file or directory\n"},
      {"BIG.BBS", "zelvik-view: BIG.BBS: too large for a page (more than 1000 lines or 64 KiB)\n"},
  };
  for (const Output& output : kOutputs) {
    writeFile(board_ / "OUT.html", output.old);
    for (const auto& c : kCases) {
      const std::string what = std::string(output.option) + " " + c.bulletin;
      const std::set<std::string> entries = fault::entriesOf(board_);
      const ViewRun result = run({output.option, "OUT.html", c.bulletin});
      EXPECT_EQ(result.status, 1) << what;
      EXPECT_EQ(result.out, "") << what;
      EXPECT_EQ(result.err, c.message) << what;
      EXPECT_TRUE(fault::holds(readFile(board_ / "OUT.html"), output.old)) << what;
      EXPECT_EQ(fault::entriesOf(board_), entries) << what;
    }
  }
}

// The fragment for the board's own page to include: created where there is
// none, written over an empty file (one the sysop made for the web server's
// user) or an earlier fragment, also through a link, which stays a link.
// Its bytes are the bulletin's element and style as the page has them.
TEST_F(ViewPage, WritesTheFragmentWholeOverAnEmptyFileOrAnEarlierOne) {
  const std::string fragment = view::htmlFragment(bulletin_);
  const struct {
    const char* what;
    const char* name;
    std::string before;  // what OUT.html holds first, if anything
  } kCases[] = {
      {"none there", "NEW.html", ""},
      {"an empty file", "OUT.html", ""},
      {"an earlier fragment", "OUT.html", view::htmlFragment(kYesterday)},
      {"a link to an earlier fragment", "LINK.html", view::htmlFragment(kYesterday)},
  };
  for (const auto& c : kCases) {
    fs::remove(board_ / "OUT.html");
    if (c.name != std::string("NEW.html")) writeFile(board_ / "OUT.html", c.before);
    if (c.name == std::string("LINK.html")) fs::create_symlink("OUT.html", board_ / "LINK.html");
    std::set<std::string> entries = fault::entriesOf(board_);
    entries.insert(c.name);
    const ViewRun result = run({"--html-fragment", c.name, "EDIT.BBS"});
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_EQ(fault::entriesOf(board_), entries) << c.what;
    const std::string written = c.name == std::string("NEW.html") ? "NEW.html" : "OUT.html";
    EXPECT_TRUE(fault::holds(readFile(board_ / written), fragment)) << c.what;
    EXPECT_TRUE(fault::holds(readFile(board_ / "EDIT.BBS"), bulletin_)) << c.what;
  }
  EXPECT_TRUE(fs::is_symlink(board_ / "LINK.html"));
  EXPECT_EQ(fs::read_symlink(board_ / "LINK.html"), "OUT.html");
  // The page of the same bulletin shows the same element under the same style.
  ASSERT_EQ(run({"--html", "PAGE.html", "EDIT.BBS"}).status, 0);
  const std::string page = readFile(board_ / "PAGE.html");
  const std::size_t element = fragment.find("\n<div class=\"zelvik-bulletin\"");
  ASSERT_NE(element, std::string::npos);
  EXPECT_NE(page.find(fragment.substr(0, element + 1)), std::string::npos);
  EXPECT_NE(page.find(fragment.substr(element)), std::string::npos);
}

// What the sysop put under the fragment's name and zelvik-view did not write
// there as a fragment stays as it is: above all the board's own page that
// includes the fragment, and the page --html writes.
TEST_F(ViewPage, RefusesToReplaceWhatIsNotAFragment) {
  const std::vector<Standing> kCases = andWhatIsNoText({
      {"the board's page that includes it", "index.html",
       [](const fs::path& p) {
         writeFile(p, "<!DOCTYPE html>\n<title>Owl</title>\n<!--# include file=\"index.html\" -->\n");
       }},
      {"the page of --html", "page.html",
       [this](const fs::path& p) { writeFile(p, view::htmlPage(bulletin_, "EDIT.BBS")); }},
      {"the bulletin's name swapped with the fragment's", "OTHER.BBS",
       [](const fs::path& p) { writeFile(p, "@X1Fother\r\n"); }},
      {"notes", "notes.txt", [](const fs::path& p) { writeFile(p, "<style> the board's colours\n"); }},
      {"a blank line", "blank.html", [](const fs::path& p) { writeFile(p, "\n"); }},
  });
  for (const auto& c : kCases) {
    c.make(board_ / c.name);
    expectNotReplaced(c.what, c.name, kOutputs[1]);
  }
}

}  // namespace
