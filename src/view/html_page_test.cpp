#include "view/html_page.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "view/test_cases.h"

using namespace std::literals;
using namespace view_test;

namespace {

// What the page holds from the first <pre> to the end of the bulletin.
std::string screens(std::string_view file) {
  const std::string page = view::htmlPage(file, "EDIT.BBS");
  const std::size_t start = page.find("<pre>");
  const std::size_t end = page.rfind("</pre>");
  EXPECT_NE(start, std::string::npos);
  EXPECT_NE(end, std::string::npos);
  return page.substr(start, end + 6 - start);
}

class PageMarkup : public testing::TestWithParam<Case> {};

TEST_P(PageMarkup, IsTheseCells) { EXPECT_EQ(screens(GetParam().file), GetParam().expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codes, PageMarkup,
    testing::Values(
        // Light grey on black until a colour code says otherwise; the line
        // end after <pre> is the one the browser drops.
        Case{"default_colour", "ab"sv, "<pre>\n<z-t class=\"x07\">ab</z-t></pre>"},
        // A run of one colour is one element, however the codes come.
        Case{"colour_runs", "@X1Fa@X1Fb@X9Ec"sv,
             "<pre>\n<z-t class=\"x1F\">ab</z-t><z-t class=\"x9E\">c</z-t></pre>"},
        // A run ends at each line end, and a line that shows nothing stays a row.
        Case{"line_ends", "@X1Fa\r\n\nb\rc"sv,
             "<pre>\n<z-t class=\"x1F\">a</z-t>\n\n<z-t class=\"x1F\">b</z-t>\n"
             "<z-t class=\"x1F\">c</z-t></pre>"},
        Case{"codes_show_nothing", "@X0F@MOREOFF@@BREAKON@@CLS@\r\n@X07a"sv,
             "<pre>\n\n<z-t class=\"x07\">a</z-t></pre>"},
        Case{"malformed_codes_are_text", "@x0f"sv, "<pre>\n<z-t class=\"x07\">@x0f</z-t></pre>"},
        // The characters HTML gives a meaning, and those of the PC screen.
        Case{"escaped", "<&>\""sv, "<pre>\n<z-t class=\"x07\">&lt;&amp;&gt;&quot;</z-t></pre>"},
        Case{"screen_glyphs", "\x01\x7f\xe0"sv, "<pre>\n<z-t class=\"x07\">\u263A\u2302\u03B1</z-t></pre>"},
        // A run of one shade, box or block is drawn by the style sheet and
        // hidden from screen readers; text around it stays a run of its own.
        Case{"drawn_by_the_style_sheet", "\xb0\xc4\xc4\xdb a\xdf"sv,
             "<pre>\n<z-d class=\"x07 dB0\" aria-hidden=\"true\">\u2591</z-d>"
             "<z-d class=\"x07 dC4\" aria-hidden=\"true\">\u2500\u2500</z-d>"
             "<z-d class=\"x07 dDB\" aria-hidden=\"true\">\u2588</z-d><z-t class=\"x07\"> a</z-t>"
             "<z-d class=\"x07 dDF\" aria-hidden=\"true\">\u2580</z-d></pre>"},
        Case{"drawn_in_two_colours", "\xdb@X1E\xdb"sv,
             "<pre>\n<z-d class=\"x07 dDB\" aria-hidden=\"true\">\u2588</z-d>"
             "<z-d class=\"x1E dDB\" aria-hidden=\"true\">\u2588</z-d></pre>"},
        // A drawn run is a box that cannot wrap, so it ends with its row;
        // text wraps by itself.
        Case{"drawn_runs_end_with_the_row", "a\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd"sv,
             "<pre>\n<z-t class=\"x07\">a</z-t><z-d class=\"x07 dCD\" aria-hidden=\"true\">"
             "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
             "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
             "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
             "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550</z-d>"
             "<z-d class=\"x07 dCD\" aria-hidden=\"true\">\u2550</z-d></pre>"},
        // "@CLS@" after something was shown starts a new screen.
        Case{"screens", "a@CLS@b"sv,
             "<pre>\n<z-t class=\"x07\">a</z-t></pre><pre>\n<z-t class=\"x07\">b</z-t></pre>"},
        Case{"nothing_after_the_end_of_file", "a\x1a" "b"sv, "<pre>\n<z-t class=\"x07\">a</z-t></pre>"}),
    caseName);
// clang-format on

std::string titleOf(std::string_view file) {
  const std::string page = view::htmlPage(file, "EDIT <1>.BBS");
  const std::size_t start = page.find("<title>");
  const std::size_t end = page.find("</title>");
  EXPECT_NE(start, std::string::npos);
  return page.substr(start + 7, end - start - 7);
}

TEST(PageTitle, IsTheFirstWordsAndTheBoardsNameFromTheFooter) {
  EXPECT_EQ(titleOf(fixture("example-bulletin.bbs")), "Callers By Editor \u2013 Zelvik Board");
  // A file (name, expected title).
  const FileAnd<std::string> cases[] = {
      {"\xdb\xdf\xdf Night & Day! \xdf\xdb\r\n", "Night &amp; Day!"},
      {"\xdb\xdb\r\n----\r\nWelcome\r\n", "Welcome"},
      {"Hi\r\n Zelvik v1.0 * Owl BBS      * 555-0199 \r\n", "Hi \u2013 Owl BBS"},
      {"Hi\r\n Zelvik v1.0 *              * 555-0199 \r\n", "Hi"},
      // No words: the file's name, its ASCII.
      {"\xdb\xdb\r\n", "EDIT &lt;1&gt;.BBS"},
      {"", "EDIT &lt;1&gt;.BBS"},
  };
  for (const auto& entry : cases) EXPECT_EQ(titleOf(entry.file), entry.expected) << entry.file;
}

// A style sheet whose every rule is scoped to the bulletin's element, but
// for the properties it registers, each of its own name.
void expectOnlyTheBulletinStyled(const std::string& style) {
  for (std::size_t rule = 0; rule < style.size(); rule = style.find('}', rule) + 1) {
    EXPECT_TRUE(style.compare(rule, 16, ".zelvik-bulletin") == 0 ||
                style.compare(rule, 19, "@property --zelvik-") == 0)
        << style.substr(rule, 40);
  }
}

// The page stands alone: its language and character set said, nothing from
// outside it, and a style sheet that reaches nothing beyond the bulletin's
// element but the page's own margins and colour.  The fragment for a board's
// page is the page's own style and element.
TEST(PageAlone, SaysItsLanguageAndCharacterSetAndFetchesNothing) {
  const std::string file = fixture("example-bulletin.bbs");
  const std::string page = view::htmlPage(file, "EDIT.BBS");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  for (const char* outside :
       {"<script", "src=", "href=", "url(", "@import", "<link", "http", "<img", "<object", "@font-face"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  const std::string fragment = view::htmlFragment(file);
  ASSERT_EQ(fragment.rfind("<style>", 0), 0u);
  const std::size_t styleEnd = fragment.find("</style>\n");
  ASSERT_NE(styleEnd, std::string::npos);
  const std::string style = fragment.substr(7, styleEnd - 7);
  const std::string element = fragment.substr(styleEnd + 9);
  EXPECT_EQ(element.rfind("<div class=\"zelvik-bulletin\" lang=\"en\" dir=\"ltr\"><pre>", 0), 0u);
  EXPECT_NE(
      page.find("<style>" + style + "</style>\n</head>\n<body>\n<main>\n" + element + "</main>\n</body>"),
      std::string::npos);
  expectOnlyTheBulletinStyled(style);
}

// The style sheet holds the rules of the colours and characters the
// bulletin shows, and no others.
TEST(PageAlone, StylesOnlyTheColoursAndCharactersShown) {
  const std::string style = view::htmlFragment("@X1F\xc4\xc4@X4Ea\xdb\r\n@X1Fb");
  for (const char* shown : {".x1F{", ".x4E{", ".dC4{", ".dDB{"})
    EXPECT_NE(style.find(shown), std::string::npos) << shown;
  for (const char* not_shown : {".x07{", ".dC5{", ".dB0{"})
    EXPECT_EQ(style.find(not_shown), std::string::npos) << not_shown;
  EXPECT_NE(style.find(".x1F{--i:#fff;--p:#00a}"), std::string::npos);
  EXPECT_NE(style.find(".x4E{--i:#ff5;--p:#a00}"), std::string::npos);
}

// The example's page stays light: a page of the size of a few pictures'
// names, not of a picture.
TEST(PageAlone, TheExamplesPageIsLight) {
  EXPECT_LE(view::htmlPage(fixture("example-bulletin.bbs"), "EDIT.BBS").size(), 12000u);
}

// The fragment a board's own page includes: the page's style sheet of the
// bulletin and the bulletin's element, each as the page has it, byte for
// byte, and nothing of the page around them.
TEST(PageFragment, IsTheStyleAndTheElementOfThePage) {
  for (const std::string& file : {fixture("example-bulletin.bbs"), std::string("@X1Fa@CLS@b\r\n@X9E")}) {
    const std::string fragment = view::htmlFragment(file);
    const std::string page = view::htmlPage(file, "EDIT.BBS");
    const std::size_t styleEnd = fragment.find("</style>\n");
    ASSERT_NE(styleEnd, std::string::npos) << file;
    const std::string style = fragment.substr(0, styleEnd + 8);
    const std::string element = fragment.substr(styleEnd + 9);
    ASSERT_EQ(style.rfind("<style>", 0), 0u) << file;
    EXPECT_NE(page.find(style + "\n"), std::string::npos) << file;
    EXPECT_EQ(element.rfind("<div class=\"zelvik-bulletin\" lang=\"en\" dir=\"ltr\">", 0), 0u) << file;
    EXPECT_TRUE(element.ends_with("</div>\n")) << file;
    EXPECT_NE(page.find("\n" + element), std::string::npos) << file;
    // One element, the bulletin's, and no rule but the bulletin's.
    EXPECT_EQ(element.find("<div", 1), std::string::npos) << file;
    EXPECT_EQ(element.find("</div>"), element.size() - 7) << file;
    expectOnlyTheBulletinStyled(style.substr(7, style.size() - 15));
  }
  // Every screen is in it, one after the other.
  EXPECT_NE(view::htmlFragment("a@CLS@b").find(screens("a@CLS@b")), std::string::npos);
}

// What a fragment may replace: an earlier fragment, whatever bulletin it
// showed, and nothing a sysop may have put there by hand, least of all the
// board's own page that includes it.
TEST(PageFragment, IsRecognisedAsAFragmentToReplace) {
  EXPECT_TRUE(view::looksLikeAFragment(view::htmlFragment(fixture("example-bulletin.bbs"))));
  EXPECT_TRUE(view::looksLikeAFragment(view::htmlFragment("")));
  EXPECT_FALSE(view::looksLikeAPage(view::htmlFragment("")));
  EXPECT_FALSE(view::looksLikeAFragment(view::htmlPage(fixture("example-bulletin.bbs"), "EDIT.BBS")));
  const FileAnd<bool> cases[] = {
      {"<style>.zelvik-bulletin{display:block}</style>\n<div class=\"zelvik-bulletin\">", true},
      {"<!DOCTYPE html>\n<!--# include file=\"editors.html\" -->", false},
      {"<style>body{margin:0}</style>", false},
      {"<STYLE>.zelvik-bulletin{", false},
      {"@X0F@MOREOFF@@BREAKON@@CLS@\r\n", false},
      {"\x89PNG\r\n\x1a\n", false},
      {"", false},
  };
  for (const auto& entry : cases)
    EXPECT_EQ(view::looksLikeAFragment(entry.file), entry.expected) << entry.file;
}

TEST(PageAlone, IsRecognisedAsAPageToReplace) {
  // The start of a file, and whether a page may replace it.
  const FileAnd<bool> cases[] = {
      {"<!DOCTYPE html>\n<html>", true},
      {"<!doctype HTML><title>x</title>", true},
      {"\xEF\xBB\xBF  \r\n<html lang=\"en\">", true},
      {"<HTML>", true},
      {"", false},
      {"@X0F@MOREOFF@@BREAKON@@CLS@\r\n", false},
      {"\x89PNG\r\n\x1a\n", false},
      {"<?xml version=\"1.0\"?><svg/>", false},
      {"notes: <html> is a tag", false},
      {"<!DOCTYPE htm", false},
      // "<html" only as the tag's whole name: a blank, ">" or the line's
      // end after it.
      {"<html\n lang=\"en\">", true},
      {"<html\r\n", true},
      {"<HtMl\t>", true},
      {"<html", true},
      {"<htmlfoo>", false},
      {"<HTML-notes: my todo list", false},
      {"<html/>", false},
      {"<!DOCTYPE htmlfoo>", false},
      {"<!DOCTYPE html5", false},
      {"<!doctype html\n>", true},
  };
  for (const auto& entry : cases) EXPECT_EQ(view::looksLikeAPage(entry.file), entry.expected) << entry.file;
}

}  // namespace
