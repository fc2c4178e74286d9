// The built zelvik-view, run as a sysop runs it, with its output redirected.
#include "view_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ansilove_words.h"
#include "run_helper.h"
#include "view/picture.h"

namespace {

// Each test starts the built program through the fixture, in a directory of its own, and compares
// the exit status and both caught outputs with the words expected. The statuses split the cases: 2
// for a command line that is refused, with the usage text after the reason; 1 for a file that
// cannot be read, drawn or written, with the reason alone; 0 for success. Pictures, pages and art
// are then checked byte by byte at the places that matter. What depends on libansilove asks
// view::picturesAvailable() and either skips or expects other words.
const std::string kUsageStart = "usage: zelvik-view [--plain] FILE...\n";

// GoogleTest builds a new fixture object for each test, so each one gets its own directory with a
// fresh good.bbs, and no file carries over from one test to the next.
class ViewProgram : public testing::Test {
 protected:
  void SetUp() override { writeFile(dir_ / "good.bbs", "@X1Fhi\xDB\r\n"); }

  // With no third argument, view.out and view.err land in dir_ too, so a listing of the directory
  // would show them beside the test's own files.
  ViewRun run(const std::vector<std::string>& arguments) { return runView(dir_.path(), arguments); }
  // The messages repeat a name as it was given, so the expected texts are built with this same
  // function.
  std::string path(const char* name) const { return (dir_ / name).string(); }

  RunDirectory dir_;
};

TEST_F(ViewProgram, ShowsPlainTextWhenOutputIsNotATerminal) {
  const ViewRun result = run({path("good.bbs")});
  EXPECT_EQ(result.status, 0);
  // The colour code is gone, CR LF has become one LF, and the byte DB, a full block in code page
  // 437, comes out as U+2588 in UTF-8.
  EXPECT_EQ(result.out, "hi\xE2\x96\x88\n");
  EXPECT_EQ(result.err, "");
}

// A missing file is reported and the others are still shown; a missing
// directory is named as the directory.
TEST_F(ViewProgram, ReportsAMissingFileAndFails) {
  // The good file comes last: its text in the output shows that neither failure ended the run, and
  // the status is still 1 after that success.
  const ViewRun result = run({path("missing.bbs"), path("gone/deeper/missing.bbs"), path("good.bbs")});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "hi\xE2\x96\x88\n");
  EXPECT_EQ(result.err, "zelvik-view: " + path("missing.bbs") + ": " + systemReasonNoFile() + "\n" +
                            "zelvik-view: " + path("gone/deeper") + ": the file's directory is missing\n");
}

TEST_F(ViewProgram, RefusesToRunWithoutAFileOrWithAnUnknownOption) {
  const ViewRun none = run({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the usage and leaves the rest of the help free to change.
  EXPECT_EQ(none.err.rfind(kUsageStart, 0), 0u) << none.err;

  const ViewRun unknown = run({"--colour", path("good.bbs")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("zelvik-view: --colour: unknown option\n" + kUsageStart, 0), 0u) << unknown.err;
}

TEST_F(ViewProgram, RefusesOutputsTogetherAndMoreThanOneFileForArtOrPicture) {
  // None of the bulletins named here exists, yet status 2 is expected and not a report of a
  // missing file: the command line is judged first. Where --html or --html-fragment stands last,
  // no argument is left to be its name.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--plain", "--ansi", "a.bbs"},
       "zelvik-view: --plain, --png, --ansi, --html, --html-fragment: only one of them at a time\n"},
      {{"--ansi", "--html", "a.html", "a.bbs"},
       "zelvik-view: --plain, --png, --ansi, --html, --html-fragment: only one of them at a time\n"},
      {{"--ansi", "a.bbs", "b.bbs"}, "zelvik-view: --ansi: takes exactly one FILE\n"},
      {{"--html", "a.html", "a.bbs", "b.bbs"}, "zelvik-view: --html: takes exactly one FILE\n"},
      {{"a.bbs", "--html"}, "zelvik-view: --html: the name of the page is missing\n"},
      {{"--html", "a.html", "--html-fragment", "b.html", "a.bbs"},
       "zelvik-view: --plain, --png, --ansi, --html, --html-fragment: only one of them at a time\n"},
      {{"--html-fragment", "a.html", "a.bbs", "b.bbs"},
       "zelvik-view: --html-fragment: takes exactly one FILE\n"},
      {{"a.bbs", "--html-fragment"}, "zelvik-view: --html-fragment: the name of the fragment is missing\n"},
  };
  for (const auto& entry : cases) {
    const ViewRun result = run(entry.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(entry.message + kUsageStart, 0), 0u) << result.err;
  }
}

TEST_F(ViewProgram, VersionSaysTheVersionAndTouchesNothing) {
  for (const std::string option : {"--version", "-V"}) {
    const ViewRun result = run({option});
    EXPECT_EQ(result.status, 0) << option;
    EXPECT_EQ(result.out, std::string("zelvik-view 1.0.3\n") +
                              (view::picturesAvailable() ? "" : "Built without libansilove: no --png.\n") +
                              "Copyright (C) 2026 The Zelvik developers\n"
                              "License MIT: the terms are in " ZELVIK_DOCUMENTATION_DIRECTORY
                              "/copyright.\n"
                              "This is free software: you are free to change and redistribute it.\n"
                              "There is NO WARRANTY, to the extent permitted by law.\n")
        << option;
    EXPECT_EQ(result.err, "") << option;
  }
}

// The help says which outputs this build has.
TEST_F(ViewProgram, HelpNamesTheThreeOutputsAndSaysWhenPicturesAreMissing) {
  const ViewRun result = run({"--help"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind(kUsageStart + "       zelvik-view --png PICTURE.png FILE\n" +
                                 "       zelvik-view --ansi FILE > ART.ANS\n",
                             0),
            0u)
      << result.out;
  const bool saysMissing = result.out.find(
                               "--png is not available: this zelvik-view was built without "
                               "libansilove.\n") != std::string::npos;
  // One comparison serves both builds: the line must be there without the library and must not be
  // there with it.
  EXPECT_EQ(saysMissing, !view::picturesAvailable()) << result.out;
}

TEST_F(ViewProgram, WithoutLibansiloveRefusesToDrawAPicture) {
  if (view::picturesAvailable()) GTEST_SKIP() << "this zelvik-view draws pictures";
  const ViewRun result = run({"--png", path("good.png"), path("good.bbs")});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("zelvik-view: --png: not available in this build\n" + kUsageStart, 0), 0u)
      << result.err;
  EXPECT_FALSE(fs::exists(dir_ / "good.png"));
}

// The picture itself is checked against the ansilove program's, pixel for
// pixel, by the render stage; here: a PNG of 80 cells of 8 pixels by two rows
// of 16, and nothing on standard output.
TEST_F(ViewProgram, DrawsAPictureOfTheBulletin) {
  if (!view::picturesAvailable()) GTEST_SKIP() << "built without libansilove";
  // Byte 1A ends the bulletin. If the two lines after it were drawn, the picture would be four
  // rows, 64 pixels high, instead of 32.
  writeFile(dir_ / "two.bbs", "@X1Fone\r\n@X2Etwo\x1a\r\nnot shown\r\nnor this\r\n");
  const ViewRun result = run({"--png", path("two.png"), path("two.bbs")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string png = readFile(dir_ / "two.png");
  // 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, and 4 each for width
  // and height. The check stops the test here because substr throws when it starts past the end.
  ASSERT_GE(png.size(), 24u);
  // The length is given because the literal holds zero bytes; without it the string would end
  // after the signature.
  EXPECT_EQ(png.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\0\x20", 8));  // 640 x 32
}

TEST_F(ViewProgram, ReportsAPictureItCannotDrawOrWrite) {
  if (!view::picturesAvailable()) GTEST_SKIP() << "built without libansilove";
  std::string tall;
  // One line over the limit, but only 1001 * 6 = 6006 bytes, so the line count and not the 64 KiB
  // is what refuses it.
  for (int i = 0; i < 1001; ++i) tall += "line\r\n";
  writeFile(dir_ / "tall.bbs", tall);
  // Short, but as many rows as that with its screens one under the other.
  std::string screens;
  // There is no line break in it, so it passes the limit on lines; the rows add up only when the
  // screens are stacked, and so the message is a different one.
  for (int i = 0; i < 1001; ++i) screens += "a@CLS@";
  writeFile(dir_ / "screens.bbs", screens);
  writeFile(dir_ / "empty.bbs", "");
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--png", path("tall.png"), path("tall.bbs")},
       path("tall.bbs") + ": too large for a picture (more than 1000 lines or 64 KiB)"},
      {{"--png", path("screens.png"), path("screens.bbs")},
       path("screens.bbs") + ": cannot draw it: its screens, one under the other, are more than 1000 lines"},
      {{"--png", path("empty.png"), path("empty.bbs")},
       path("empty.bbs") + ": cannot draw it: " + ansiloveFormatError()},
      {{"--png", path("no-such-dir/good.png"), path("good.bbs")},
       path("no-such-dir") + ": the picture's directory is missing"},
      {{"--png", path("good.png"), path("missing.bbs")}, path("missing.bbs") + ": " + systemReasonNoFile()},
  };
  for (const auto& entry : cases) {
    const ViewRun result = run(entry.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zelvik-view: " + entry.message + "\n");
  }
  // A refused bulletin must not leave an empty or partial picture under the name asked for.
  EXPECT_FALSE(fs::exists(dir_ / "tall.png"));
  EXPECT_FALSE(fs::exists(dir_ / "screens.png"));
  EXPECT_FALSE(fs::exists(dir_ / "empty.png"));
}

// The page, on every host: its cells byte for byte (the browser tests check
// how they look), titled by the bulletin's words; and an old page replaced.
TEST_F(ViewProgram, WritesTheBulletinAsAWebPage) {
  writeFile(dir_ / "two.bbs", "@X1Fone\r\n@X2E<two>\x1a\r\nnot shown\r\n");
  writeFile(dir_ / "two.html", "<!DOCTYPE html>\n<title>yesterday</title>\n");
  const ViewRun result = run({"--html", path("two.html"), path("two.bbs")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const std::string page = readFile(dir_ / "two.html");
  // The old page begins with this line too; the title and the body below are what show that it was
  // replaced.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u) << page;
  EXPECT_NE(page.find("<title>one</title>"), std::string::npos);
  // The two hex digits of a colour code become the class name, angle brackets in the text are
  // escaped, and the second row has no line break after it because 1A follows it directly.
  EXPECT_NE(page.find("<body>\n<main>\n<div class=\"zelvik-bulletin\" lang=\"en\" dir=\"ltr\"><pre>\n"
                      "<z-t class=\"x1F\">one</z-t>\n<z-t class=\"x2E\">&lt;two&gt;</z-t>"
                      "</pre></div>\n</main>\n</body>\n</html>\n"),
            std::string::npos)
      << page;
}

TEST_F(ViewProgram, ReportsAPageItCannotWrite) {
  std::string tall;
  for (int i = 0; i < 1001; ++i) tall += "line\r\n";
  writeFile(dir_ / "tall.bbs", tall);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--html", path("tall.html"), path("tall.bbs")},
       path("tall.bbs") + ": too large for a page (more than 1000 lines or 64 KiB)"},
      {{"--html", path("no-such-dir/good.html"), path("good.bbs")},
       path("no-such-dir") + ": the page's directory is missing"},
      {{"--html", path("good.html"), path("no-such-dir/good.bbs")},
       path("no-such-dir") + ": the file's directory is missing"},
      {{"--html", path("good.html"), path("missing.bbs")}, path("missing.bbs") + ": " + systemReasonNoFile()},
  };
  for (const auto& entry : cases) {
    const ViewRun result = run(entry.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "zelvik-view: " + entry.message + "\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / "tall.html"));
  // Two cases name good.html with a bulletin that cannot be read, so this also shows that no page
  // is left when the input fails.
  EXPECT_FALSE(fs::exists(dir_ / "good.html"));
}

// The ANSI art of a small bulletin, byte for byte; the date in its SAUCE
// record is the day the bulletin was written.
TEST_F(ViewProgram, WritesTheBulletinAsAnsiArt) {
  writeFile(dir_ / "art.bbs", "@X0F@CLS@\r\n@X1Fhi\xDB@X9E!\r\n\x1a@X2Enot shown");
  const std::chrono::sys_seconds written{std::chrono::sys_days{std::chrono::year{2026} / 12 / 22}};
  // The file clock may count from another epoch than the system clock, hence from_sys. Four in the
  // morning UTC is 22 December also in zones up to four hours west.
  fs::last_write_time(dir_ / "art.bbs", fs::file_time_type::clock::from_sys(written + std::chrono::hours{4}));
  const ViewRun result = run({"--ansi", path("art.bbs")});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // In 9E the background 9 is blue (44) plus the high bit, written as blink (5), and E is bold 33.
  // 0F gives no sequence, as no cell is drawn in it. DB stays a single byte here, unlike in the
  // preview.
  const std::string body = "\x1b[2J\x1b[H\r\n\x1b[0;1;37;44mhi\xDB\x1b[0;1;5;33;44m!\x1b[0m\r\n";
  // After the art come one byte 1A and the 128 bytes of the SAUCE record.
  ASSERT_EQ(result.out.size(), body.size() + 1 + 128) << result.out;
  EXPECT_EQ(result.out.substr(0, body.size()), body);
  const std::string sauce = result.out.substr(body.size());
  EXPECT_EQ(sauce.substr(0, 8), "\x1aSAUCE00");
  // Offsets count the leading 1A, so each is one more than the field's place in the record: the
  // date is at 82 there and at 83 here.
  EXPECT_EQ(sauce.substr(83, 8), "20261222");
  // The size covers the art without the record, lowest byte first: 45 is 2D 00 00 00. Writing it
  // as one byte and three zeros holds only while the body is shorter than 256 bytes.
  EXPECT_EQ(sauce.substr(91, 4), std::string(1, static_cast<char>(body.size())) + std::string(3, '\0'));
  EXPECT_EQ(sauce.substr(97, 4), std::string("\x50\0\x02\0", 4));  // 80 columns, 2 lines
  EXPECT_EQ(sauce[106], '\x03');                                   // iCE colours, 8-pixel letters
}

}  // namespace
