// A bulletin display file as one web page, for the board's web site: the
// screen callers see, as text the browser draws, so that it can be read
// aloud, found and copied.
//
// Every cell is 8 by 16 CSS pixels in the colours of the PC palette as the
// pictures of --png have them (light grey on black until a colour code
// says otherwise), 80 columns to a row, a longer line going on in the next
// row.  Letters are drawn by the browser's monospace font; the shades, the
// boxes and the blocks of code page 437 are drawn by the style sheet, so that
// they fill their cells and join whatever the font.  "@CLS@" after something
// was shown starts a new screen, one below the other.
//
// The page needs nothing from outside: no script, no font, no picture.  The
// bulletin is one element, <div class="zelvik-bulletin">, and its style
// sheet, the same for every bulletin, touches nothing outside it, so both
// can be put into a board's own page: the fragment is the two alone, for a
// page that includes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "view/display_file.h"

namespace view {

class HtmlScreen : public DisplaySink {
 public:
  void text(std::string_view bytes) override;
  void attribute(int attribute) override { wanted_ = attribute; }
  void controlCode(std::string_view letters) override;
  void lineEnd() override;

  // The whole page.  Its title is the bulletin's first line of words and the
  // board's name from its footer, or `fallbackTitle` when it shows no words.
  std::string page(std::string_view fallbackTitle) const;
  // The bulletin's style sheet in its <style> element and, on the next line,
  // the bulletin's element, each byte for byte as the page has them, with a
  // line end after each.
  std::string fragment() const;

 private:
  void closeColour();
  // <div class="zelvik-bulletin" lang="en">, every screen, </div>.
  std::string element() const;

  std::vector<std::string> screens_ = {""};  // each screen's cells and line ends
  std::vector<std::string> lines_ = {""};    // the characters shown, line by line
  int wanted_ = 0x07;
  int open_ = 0x07;  // the colour of the run open, if one is
  bool colourOpen_ = false;
  bool shownAnything_ = false;
};

// The page of a whole display file (up to its 0x1A).
std::string htmlPage(std::string_view file, std::string_view fallbackTitle);

// The fragment of a whole display file (up to its 0x1A).
std::string htmlFragment(std::string_view file);

// Whether a file that starts with `start` is a fragment, one that a fragment
// may replace: it starts as every fragment does, with the bulletin's
// <style> element, "<style>.zelvik-bulletin" (so the style sheet's first
// rule is the element's own).
bool looksLikeAFragment(std::string_view start);

// Whether a file that starts with `start` is a web page, one that a page may
// replace: after a byte-order mark and blanks, "<!DOCTYPE html" or "<html",
// in any case, followed by a blank, ">" or the end.
bool looksLikeAPage(std::string_view start);

// The class's style sheet, scoped to the bulletin's element.
std::string bulletinStyle();

}  // namespace view
