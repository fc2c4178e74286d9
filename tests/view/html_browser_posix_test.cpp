// zelvik-view's web page as a real browser draws it, headless Chromium at
// the 640 CSS pixels of the caller's 80 columns, held against the picture
// --png draws of the same bulletin.  Fonts draw letters differently, so a
// cell is not compared pixel for pixel; but the colour that covers most of
// each half-cell (8 by 8 pixels) must be the picture's: the paper of a blank,
// the ink of a block, the paper around a box's lines.  In a letter's cell the
// page's letter covers less than the picture's broad one may, and there the
// colour that covers most of the page's half-cell must be the picture's
// paper, the colour of the cell's corner.  And what the browser holds as the
// page's text is the plain preview's, line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "browser.h"
#include "png_picture.h"
#include "view/picture.h"
#include "view/test_cases.h"
#include "view_run.h"

namespace {

constexpr std::uint32_t kHalf = 8;  // a half-cell is 8 by 8 pixels
constexpr std::uint32_t kWidth = 640;

#define REQUIRE_BROWSER()                                                                         \
  if (browser::program().empty())                                                                 \
  GTEST_SKIP() << "no Chromium on this machine: install Debian's chromium (CI's .ci/need does), " \
                  "or name it in ZELVIK_CHROMIUM"

#define REQUIRE_PICTURES() \
  if (!view::picturesAvailable()) GTEST_SKIP() << "built without libansilove: no --png to compare with"

// Every attribute, background digit first: a full block in its ink and a
// blank in its paper, a row for each paper.
std::string everyColourPair() {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (const char paper : std::string_view(kHex, 16)) {
    for (const char ink : std::string_view(kHex, 16)) file += std::string("@X") + paper + ink + "\xDB ";
    file += "\r\n";
  }
  return file;
}

// Every byte a bulletin shows as a character, those the page must escape
// among them, in white on blue.
std::string everyCharacter() {
  std::string file = "@X1F";
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\r' || byte == '\n' || byte == 0x1A || byte == '@') continue;
    file += static_cast<char>(byte);
    if (byte % 32 == 31) file += "\r\n";
  }
  return file;
}

struct Bulletin {
  const char* name;
  std::string file;
};

void PrintTo(const Bulletin& bulletin, std::ostream* out) { *out << bulletin.name; }

std::vector<Bulletin> comparedBulletins() {
  // And a line longer than a row, which goes on in the next; and screens.
  return {{"example", view_test::fixture("example-bulletin.bbs")},
          {"every_colour_pair", everyColourPair()},
          {"longer_than_a_row", "@X1E" + std::string(100, '\xDB') + "@X2F  \r\n@X4E\xDF\r\n"},
          // The board's macros show nothing; each screen is under the one
          // before, also after a screen that fills its row.
          {"screens_and_macros",
           "@X0F@MOREOFF@@CLS@@X1FHi @USER@!@CLS@@X4E\xDB\xDB @FIRST@\r\n@CLS@"
           "@X2Ethird\r\n\r\n@CLS@@X5Dlast"},
          {"a_screen_that_fills_its_row", "@X1E" + std::string(80, '\xDB') + "@CLS@@X4E\xDF\r\n"},
          {"a_line_that_fills_its_row",
           "@X1E" + std::string(80, '\xDB') + "\r\n@X4E\xDF\r\n" + std::string(80, 'x') + "\r\n\r\nb\r\n"}};
}

std::vector<Bulletin> textBulletins() {
  std::vector<Bulletin> bulletins = comparedBulletins();
  bulletins.push_back({"every_character", everyCharacter()});
  // Two screens, the second in the middle of a line; a line longer than a
  // row; a line end of each kind.
  bulletins.push_back({"screens_and_lines",
                       "@X1Fone\r\ntwo@CLS@three\r\n" + std::string(100, 'x') + "\n@X4Esix\rseven\r\n\r\n"});
  return bulletins;
}

// The characters of the plain preview, row by row, as code points; a form
// feed, a new screen, starts a row unless one has just started.
std::vector<std::u32string> cellsOf(const std::string& preview) {
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < preview.size();) {
    const auto lead = static_cast<unsigned char>(preview[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < preview.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(preview[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    if (c == '\f') {
      if (!rows.back().empty()) rows.emplace_back();
    } else if (c == '\n') {
      rows.emplace_back();
    } else {
      rows.back() += c;
    }
  }
  return rows;
}

// A letter, a digit or a sign: drawn by a font, unlike a blank and the
// shades, boxes and blocks.
bool isLetter(char32_t c) { return c != ' ' && (c < 0x2500 || c > 0x259F); }

std::string bulletinName(const testing::TestParamInfo<Bulletin>& info) { return info.param.name; }

RgbPicture load(const fs::path& path) {
  RgbPicture picture;
  std::string error;
  EXPECT_TRUE(loadPng(path.string(), picture, error)) << error;
  return picture;
}

// A bulletin, EDIT.BBS, in a run directory: what zelvik-view makes of it
// and what a browser draws of that.
class BulletinInBrowser : public testing::Test {
 protected:
  // zelvik-view's output `name` of the bulletin, made with `option`.
  void make(const char* option, const char* name) {
    const ViewRun made = runView(dir_.path(), {option, name, "EDIT.BBS"});
    ASSERT_EQ(made.status, 0) << option << ": " << made.err;
    ASSERT_EQ(made.err, "") << option;
  }

  // The picture --png draws, into drawn_, and the page of --html.
  void drawAndMakePage() {
    make("--png", "drawn.png");
    make("--html", "page.html");
    drawn_ = load(dir_ / "drawn.png");
  }

  // The plain preview, into plain_.
  void preview() {
    plain_ = runView(dir_.path(), {"--plain", "EDIT.BBS"});
    ASSERT_EQ(plain_.status, 0) << plain_.err;
  }

  // The browser's own directory, for its profile and what it leaves.
  fs::path browserWork() {
    const fs::path work = dir_ / "browser";
    fs::create_directories(work);
    return work;
  }

  // Chromium's picture of the page `stem`.html, into page_, in a window
  // `width` pixels wide and `height` high; by default as high as the
  // picture with room below it, as the window holds the browser's own
  // margins.
  void screenshot(const std::string& stem = "page", int width = kWidth, int height = 0) {
    if (height == 0) height = static_cast<int>(drawn_.height) + 256;
    const fs::path picture = dir_ / (stem + ".png");
    const browser::Result shot =
        browser::screenshot(dir_ / (stem + ".html"), picture, width, height, browserWork());
    ASSERT_TRUE(shot.ok) << shot.said;
    page_ = load(picture);
  }

  // Firefox's picture of page.html, into page_, as wide as the picture and
  // as high with room below it, with a visitor's minimum font size (0: none).
  void firefoxScreenshot(int minimumFontSize) {
    const browser::Result shot =
        browser::firefoxScreenshot(dir_ / "page.html", dir_ / "page.png", kWidth,
                                   static_cast<int>(drawn_.height) + 256, minimumFontSize, browserWork());
    ASSERT_TRUE(shot.ok) << shot.said;
    page_ = load(dir_ / "page.png");
  }

  RunDirectory dir_;
  RgbPicture drawn_;
  ViewRun plain_;
  RgbPicture page_;
};

class PageInBrowser : public BulletinInBrowser, public testing::WithParamInterface<Bulletin> {
 protected:
  void SetUp() override { writeFile(dir_ / "EDIT.BBS", GetParam().file); }
};

// The colours that cover most of the pixels from (x0, y0) up to (x1, y1),
// more than one when they cover as much.
std::vector<std::uint32_t> mostOf(const RgbPicture& picture, std::uint32_t x0, std::uint32_t y0,
                                  std::uint32_t x1, std::uint32_t y1) {
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t row = y0; row < y1; ++row) {
    for (std::uint32_t column = x0; column < x1; ++column) ++counts[picture.at(column, row)];
  }
  int most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  std::vector<std::uint32_t> colours;
  for (const auto& [colour, count] : counts) {
    if (count == most) colours.push_back(colour);
  }
  return colours;
}

std::vector<std::uint32_t> mostOf(const RgbPicture& picture, std::uint32_t x, std::uint32_t y) {
  return mostOf(picture, x, y, x + kHalf, y + kHalf);
}

std::string names(const std::vector<std::uint32_t>& colours) {
  std::ostringstream out;
  for (const std::uint32_t colour : colours)
    out << (out.tellp() > 0 ? " or " : "") << "#" << std::hex << colour;
  return out.str();
}

// Where the bulletin lies in a picture of a page: its top left corner, and
// the page's pixels to one of the picture's (1 at 640 pixels, less in a
// narrower column).
struct Placement {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  double scale = 1.0;
};

// Every half-cell of `page` against the picture `drawn` of the same
// bulletin, whose characters the preview gave as `cells`.  Below the
// bulletin the page shows nothing: black, as the picture's own cells that
// show nothing are.  Scaled, a half-cell is compared by the page's pixels
// that lie wholly inside it.
void expectHalfCellsAgree(const RgbPicture& drawn, const RgbPicture& page,
                          const std::vector<std::u32string>& cells, Placement at = {},
                          bool belowTooIsBlack = true) {
  ASSERT_EQ(drawn.width, kWidth);
  ASSERT_GT(drawn.height, 0u);
  const auto shownWidth = static_cast<std::uint32_t>(kWidth * at.scale + 0.5);
  ASSERT_GE(page.width, at.x + shownWidth);
  ASSERT_GE(page.height, at.y + static_cast<std::uint32_t>(drawn.height * at.scale));
  const std::uint32_t rows =
      belowTooIsBlack ? static_cast<std::uint32_t>((page.height - at.y) / at.scale) : drawn.height;
  std::size_t compared = 0;
  std::vector<std::string> differing;
  for (std::uint32_t y = 0; y + kHalf <= rows; y += kHalf) {
    for (std::uint32_t x = 0; x < kWidth; x += kHalf) {
      const std::size_t row = y / 16;
      const std::size_t column = x / 8;
      const bool letter = row < cells.size() && column < cells[row].size() && isLetter(cells[row][column]);
      std::vector<std::uint32_t> expected = {0};
      if (y < drawn.height) expected = letter ? std::vector{drawn.at(x, y / 16 * 16)} : mostOf(drawn, x, y);
      const auto from = [&](std::uint32_t origin, std::uint32_t v) {
        return origin + static_cast<std::uint32_t>(std::ceil(v * at.scale - 1e-9));
      };
      const auto to = [&](std::uint32_t origin, std::uint32_t v) {
        return origin + static_cast<std::uint32_t>(std::floor(v * at.scale + 1e-9));
      };
      const std::vector<std::uint32_t> shown =
          mostOf(page, from(at.x, x), from(at.y, y), to(at.x, x + kHalf), to(at.y, y + kHalf));
      ++compared;
      const bool agree = std::any_of(shown.begin(), shown.end(), [&](std::uint32_t colour) {
        return std::find(expected.begin(), expected.end(), colour) != expected.end();
      });
      if (agree) continue;
      std::ostringstream where;
      where << "row " << row + 1 << ", column " << column + 1 << (y % 16 == 0 ? ", top" : ", bottom")
            << (letter ? " of a letter" : "") << ": the page " << names(shown) << ", the picture "
            << names(expected);
      differing.push_back(where.str());
    }
  }
  EXPECT_GE(compared, static_cast<std::size_t>(drawn.height / kHalf) * (kWidth / kHalf));
  std::string first;
  for (std::size_t i = 0; i < std::min<std::size_t>(differing.size(), 8); ++i) first += "\n  " + differing[i];
  EXPECT_EQ(differing.size(), 0u) << differing.size() << " of " << compared << " half-cells differ:" << first;
}

TEST_P(PageInBrowser, GivesEveryHalfCellThePicturesPaperAndInk) {
  REQUIRE_BROWSER();
  REQUIRE_PICTURES();
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(preview());
  ASSERT_NO_FATAL_FAILURE(screenshot());
  expectHalfCellsAgree(drawn_, page_, cellsOf(plain_.out));
}

// The README's picture of the page is the example bulletin's page as the
// browser draws it, and no other bulletin's or an old one's, by the same
// measure; a picture, so that it needs no browser to be checked.
class ReadmePicture : public PageInBrowser {};

TEST_P(ReadmePicture, IsTheExampleBulletinsPage) {
  REQUIRE_PICTURES();
  make("--png", "drawn.png");
  ASSERT_NO_FATAL_FAILURE(preview());
  const RgbPicture shown = load(fs::path(ZELVIK_SOURCE_DIR) / "docs" / "example-page.png");
  const RgbPicture drawn = load(dir_ / "drawn.png");
  EXPECT_EQ(shown.height, drawn.height);
  EXPECT_NE(shown.rgb, drawn.rgb) << "the README's page is the picture of --png, not the page";
  expectHalfCellsAgree(drawn, shown, cellsOf(plain_.out));
}

INSTANTIATE_TEST_SUITE_P(Example, ReadmePicture, testing::Values(comparedBulletins().front()), bulletinName);

INSTANTIATE_TEST_SUITE_P(Bulletins, PageInBrowser, testing::ValuesIn(comparedBulletins()), bulletinName);

// The shades, boxes and blocks are the style sheet's, not a font's: each is
// the picture's, pixel for pixel, so that boxes close and bars join as on the
// PC screen.  Once in yellow on blue, once in blue on light grey.
class DrawnCharacters : public PageInBrowser {};

TEST_P(DrawnCharacters, AreThePicturesPixelForPixel) {
  REQUIRE_BROWSER();
  REQUIRE_PICTURES();
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(screenshot());
  ASSERT_EQ(drawn_.height, 32u);
  std::vector<std::string> differing;
  for (std::uint32_t cell = 0; cell < 2 * 48; ++cell) {
    const std::uint32_t x0 = cell % 48 * 8;
    const std::uint32_t y0 = cell / 48 * 16;
    std::size_t pixels = 0;
    for (std::uint32_t y = y0; y < y0 + 16; ++y) {
      for (std::uint32_t x = x0; x < x0 + 8; ++x) pixels += drawn_.at(x, y) != page_.at(x, y) ? 1u : 0u;
    }
    if (pixels == 0) continue;
    std::ostringstream what;
    what << "0x" << std::hex << 0xB0 + cell % 48 << std::dec << " in row " << cell / 48 + 1 << ": " << pixels
         << " pixels";
    differing.push_back(what.str());
  }
  std::string all;
  for (const std::string& one : differing) all += "\n  " + one;
  EXPECT_TRUE(differing.empty()) << "cells unlike the picture's:" << all;
}

std::string shadesBoxesAndBlocks() {
  std::string file;
  for (const char* colour : {"@X1E", "@X71"}) {
    file += colour;
    for (int byte = 0xB0; byte <= 0xDF; ++byte) file += static_cast<char>(byte);
    file += "\r\n";
  }
  return file;
}

INSTANTIATE_TEST_SUITE_P(Bulletins, DrawnCharacters,
                         testing::Values(Bulletin{"shades_boxes_and_blocks", shadesBoxesAndBlocks()}),
                         bulletinName);

// What the browser holds as the text of each screen of the page, the
// screens one after another as the preview's pages are, a form feed
// between them.
std::string screensText(const std::string& dom) {
  std::string text;
  std::size_t at = dom.find("<div class=\"zelvik-bulletin\"");
  bool first = true;
  while (at != std::string::npos && (at = dom.find("<pre>", at)) != std::string::npos) {
    const std::size_t end = dom.find("</pre>", at);
    if (end == std::string::npos) break;
    if (!first) text += '\f';
    first = false;
    bool inTag = false;
    for (std::size_t i = at + 5; i < end; ++i) {
      const char c = dom[i];
      if (c == '<' || c == '>') {
        inTag = c == '<';
      } else if (!inTag) {
        text += c;
      }
    }
    at = end;
  }
  static const std::pair<std::string, std::string> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", "\xC2\xA0"}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) {
    for (std::size_t i = 0; (i = text.find(entity, i)) != std::string::npos; i += character.size()) {
      text.replace(i, entity.size(), character);
    }
  }
  return text;
}

class PageText : public PageInBrowser {};

TEST_P(PageText, IsThePlainPreviewsTextLineForLine) {
  REQUIRE_BROWSER();
  make("--html", "page.html");
  std::string dom;
  const browser::Result dumped = browser::dumpDom(dir_ / "page.html", dom, browserWork());
  ASSERT_TRUE(dumped.ok) << dumped.said;
  ASSERT_NO_FATAL_FAILURE(preview());
  EXPECT_EQ(screensText(dom), plain_.out);
}

INSTANTIATE_TEST_SUITE_P(Bulletins, PageText, testing::ValuesIn(textBulletins()), bulletinName);

// ---- The page where the web puts it: a board's page, a phone, paper,
// another browser.

#define REQUIRE_FIREFOX()                                                                           \
  if (browser::firefox().empty())                                                                   \
  GTEST_SKIP() << "no Firefox on this machine: install Debian's firefox-esr (CI's .ci/need does), " \
                  "or name it in ZELVIK_FIREFOX"

// A board's own page, styled in some ordinary way, with the bulletin's
// fragment in it as the sysop's guide says: its style in the head, its
// element in the board's content.  Every host puts the bulletin at the top
// left of a window 640 pixels wide.
struct Host {
  const char* name;
  const char* before;   // the board's styles before the bulletin's
  const char* after;    // and after them
  const char* content;  // the attributes of the board's content around it
};

void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

const Host kHosts[] = {
    {"reset",
     "*,*::before,*::after{box-sizing:border-box;margin:0;padding:0;border:0;font:inherit;"
     "vertical-align:baseline;line-height:1.5;background:transparent}"
     "html,body,div,span,pre,p,b,i{margin:0;padding:0;border:0;font-size:100%;font:inherit}",
     "", "class=\"post\""},
    {"dark_theme",
     "html,body{margin:0;background:#121212;color:#e0e0e0}pre{background:#1e1e1e;color:#ccc;padding:8px;"
     "border-radius:4px}div{color:#ddd;background:#222}",
     "", "class=\"post\""},
    {"theme_rules_after_it", "body{margin:0}",
     ".post span,.post i,.post div,.post pre,.post b,.post p{display:block;margin:3px;padding:5px;"
     "border:2px solid #f00;background:#ff0;color:#f0f;font:italic bold 20px/2 serif;letter-spacing:4px;"
     "white-space:normal;text-align:right;width:300px;height:auto;overflow:visible;float:right}"
     ".post div pre,.post div span{text-transform:lowercase;visibility:visible;opacity:.5}",
     "class=\"post\""},
    {"centred_column",
     "body{margin:0}.post{display:flex;flex-direction:column;align-items:center;"
     "justify-content:center;text-align:center;width:640px;margin:0 auto}",
     "", "class=\"post\""},
    {"inherited_typography",
     "body{margin:0}.post{letter-spacing:2px;word-spacing:12px;text-transform:uppercase;"
     "text-shadow:2px 2px 0 #f00;font-weight:bold;font-style:italic;white-space:nowrap;"
     "font-variant:small-caps;text-indent:40px;line-height:3;font-size:22px;font-family:serif;"
     "color:#0f0;text-align:justify;word-break:keep-all;tab-size:2}",
     "", "class=\"post\""},
    {"right_to_left", "body{margin:0}.post{direction:rtl;text-align:right}", "",
     "class=\"post\" dir=\"rtl\""},
};

std::string hostName(const testing::TestParamInfo<std::tuple<Host, Bulletin>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class EmbeddedPage : public BulletinInBrowser,
                     public testing::WithParamInterface<std::tuple<Host, Bulletin>> {};

TEST_P(EmbeddedPage, GivesEveryHalfCellThePicturesPaperAndInk) {
  REQUIRE_BROWSER();
  REQUIRE_PICTURES();
  const auto& [host, bulletin] = GetParam();
  writeFile(dir_ / "EDIT.BBS", bulletin.file);
  for (const char* option : {"--png", "--html-fragment"}) {
    const ViewRun made =
        runView(dir_.path(), {option, option[2] == 'p' ? "drawn.png" : "bulletin.inc.html", "EDIT.BBS"});
    ASSERT_EQ(made.status, 0) << option << ": " << made.err;
  }
  const std::string fragment = readFile(dir_ / "bulletin.inc.html");
  const std::size_t styleEnd = fragment.find("</style>\n") + 9;
  writeFile(dir_ / "board.html",
            std::string("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">") +
                "<title>Board</title><style>" + host.before + "</style>" + fragment.substr(0, styleEnd) +
                "<style>" + host.after + "</style></head>\n<body><div " + host.content + ">" +
                fragment.substr(styleEnd) + "</div></body></html>\n");
  ASSERT_NO_FATAL_FAILURE(preview());
  drawn_ = load(dir_ / "drawn.png");
  ASSERT_NO_FATAL_FAILURE(screenshot("board"));
  // Below the bulletin is the board's page, its own colours.
  expectHalfCellsAgree(drawn_, page_, cellsOf(plain_.out), {}, false);
}

INSTANTIATE_TEST_SUITE_P(Hosts, EmbeddedPage,
                         testing::Combine(testing::ValuesIn(kHosts),
                                          testing::Values(comparedBulletins()[0], comparedBulletins()[1])),
                         hostName);

// In a phone's column of 360 pixels the whole bulletin is in view, scaled
// down as the picture would be.
class PageOnAPhone : public PageInBrowser {};

TEST_P(PageOnAPhone, IsThePictureScaledToTheColumn) {
  REQUIRE_BROWSER();
  REQUIRE_PICTURES();
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(preview());
  ASSERT_NO_FATAL_FAILURE(screenshot("page", 360, 640));
  expectHalfCellsAgree(drawn_, page_, cellsOf(plain_.out), {0, 0, 360.0 / 640});
}

INSTANTIATE_TEST_SUITE_P(Bulletins, PageOnAPhone,
                         testing::Values(comparedBulletins()[0], comparedBulletins()[1]), bulletinName);

// Printed with the browser's default settings (no background graphics),
// the paper shows the bulletin as the screen does, and only the bulletin is
// dark: around it the paper stays white.
class PrintedPage : public PageInBrowser {};

// The bulletin's top left corner on the printed page: the first row that is
// not the paper's white over 300 pixels or more (more than the browser's
// header and footer lines), and its first pixel that is not.
std::optional<Placement> bulletinOnPaper(const RgbPicture& paper) {
  for (std::uint32_t y = 0; y < paper.height; ++y) {
    std::uint32_t dark = 0;
    std::uint32_t first = paper.width;
    for (std::uint32_t x = 0; x < paper.width; ++x) {
      if (paper.at(x, y) == 0xffffff) continue;
      ++dark;
      first = std::min(first, x);
    }
    if (dark >= 300) return Placement{first, y, 1.0};
  }
  return std::nullopt;
}

TEST_P(PrintedPage, ShowsTheBulletinAsTheScreenDoesOnWhitePaper) {
  REQUIRE_BROWSER();
  REQUIRE_PICTURES();
  if (browser::pdfToPicture().empty())
    GTEST_SKIP() << "no pdftoppm: install Debian's poppler-utils (CI's .ci/need does)";
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(preview());
  const browser::Result printed =
      browser::print(dir_ / "page.html", dir_ / "page.pdf", dir_ / "paper.png", browserWork());
  ASSERT_TRUE(printed.ok) << printed.said;
  const RgbPicture paper = load(dir_ / "paper.png");
  const std::optional<Placement> at = bulletinOnPaper(paper);
  ASSERT_TRUE(at.has_value()) << "no bulletin on the paper";
  expectHalfCellsAgree(drawn_, paper, cellsOf(plain_.out), *at, false);
  // The rest of the paper, from the bulletin's top down to the browser's
  // footer line, is white, but for the pixel at the bulletin's edge, which
  // it may cover in part.
  std::size_t dark = 0;
  for (std::uint32_t y = at->y; y + 40 < paper.height; ++y) {
    for (std::uint32_t x = 0; x < paper.width; ++x) {
      const bool near = x + 1 >= at->x && x <= at->x + kWidth && y <= at->y + drawn_.height;
      if (!near && paper.at(x, y) != 0xffffff) ++dark;
    }
  }
  EXPECT_EQ(dark, 0u) << "pixels of the paper around the bulletin that are not white";
}

INSTANTIATE_TEST_SUITE_P(Bulletins, PrintedPage,
                         testing::Values(comparedBulletins()[0], comparedBulletins()[1]), bulletinName);

// Firefox draws the page as Chromium does.
class PageInFirefox : public PageInBrowser {};

TEST_P(PageInFirefox, GivesEveryHalfCellThePicturesPaperAndInk) {
  REQUIRE_FIREFOX();
  REQUIRE_PICTURES();
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(preview());
  ASSERT_NO_FATAL_FAILURE(firefoxScreenshot(0));
  expectHalfCellsAgree(drawn_, page_, cellsOf(plain_.out));
}

INSTANTIATE_TEST_SUITE_P(Bulletins, PageInFirefox, testing::Values(comparedBulletins()[0]), bulletinName);

// A visitor's minimum font size (18 pixels) makes the letters larger, but
// the cells keep their places and colours, and every digit is drawn whole,
// spreading past its cell as the larger glyph does, never cut to it (where
// "0" would read as "C").
class PageWithAMinimumFontSize : public PageInBrowser {};

TEST_P(PageWithAMinimumFontSize, KeepsTheCellsAndDrawsEveryDigitWhole) {
  REQUIRE_FIREFOX();
  REQUIRE_PICTURES();
  drawAndMakePage();
  ASSERT_NO_FATAL_FAILURE(preview());
  ASSERT_NO_FATAL_FAILURE(firefoxScreenshot(18));
  expectHalfCellsAgree(drawn_, page_, cellsOf(plain_.out));

  // White digits on black, a blank between them: each digit's ink, its
  // cell and the cells beside it, at the visitor's size and at the page's.
  writeFile(dir_ / "DIGITS.BBS", "@X0F0 1 2 3 4 5 6 7 8 9\r\n");
  const ViewRun digits = runView(dir_.path(), {"--html", "digits.html", "DIGITS.BBS"});
  ASSERT_EQ(digits.status, 0) << digits.err;
  struct Ink {
    std::uint32_t left = 99, right = 0, top = 99, bottom = 0;
    std::uint32_t width() const { return right + 1 - left; }
  };
  const auto inkOf = [&](int minimumFontSize) {
    const fs::path picture = dir_ / ("digits-" + std::to_string(minimumFontSize) + ".png");
    const fs::path profile = dir_ / ("firefox-" + std::to_string(minimumFontSize));
    fs::create_directories(profile);
    const browser::Result made =
        browser::firefoxScreenshot(dir_ / "digits.html", picture, kWidth, 256, minimumFontSize, profile);
    EXPECT_TRUE(made.ok) << made.said;
    const RgbPicture page = load(picture);
    std::vector<Ink> inks(10);
    for (std::uint32_t digit = 0; digit < 10; ++digit) {
      const std::uint32_t cell = digit * 16;
      for (std::uint32_t x = cell == 0 ? 0 : cell - 8; x < cell + 16; ++x) {
        for (std::uint32_t y = 0; y < 16; ++y) {
          const std::uint32_t c = page.at(x, y);
          if ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255) <= 384) continue;
          Ink& ink = inks[digit];
          ink.left = std::min(ink.left, x - cell + 8);
          ink.right = std::max(ink.right, x - cell + 8);
          ink.top = std::min(ink.top, y);
          ink.bottom = std::max(ink.bottom, y);
        }
      }
    }
    return inks;
  };
  const std::vector<Ink> own = inkOf(0);
  const std::vector<Ink> larger = inkOf(18);
  for (std::size_t digit = 0; digit < 10; ++digit) {
    ASSERT_GT(own[digit].right, 0u) << digit << " is not drawn";
    EXPECT_GE(larger[digit].width() * 4, own[digit].width() * 5)
        << digit << " is " << larger[digit].width() << " pixels wide at 18 pixels, " << own[digit].width()
        << " at the page's own size: cut to its cell";
    EXPECT_LE(larger[digit].top, own[digit].top) << digit;
    EXPECT_GE(larger[digit].bottom, own[digit].bottom) << digit;
  }
}

INSTANTIATE_TEST_SUITE_P(Bulletins, PageWithAMinimumFontSize, testing::Values(comparedBulletins()[0]),
                         bulletinName);

}  // namespace
