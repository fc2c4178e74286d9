// A bulletin display file as one web page, for the board's web site: the
// screen callers see, as text the browser draws, so that it can be found,
// copied, read aloud and judged by the web's own tools.
//
// Every cell is 8 by 16 CSS pixels in the colours of the PC palette as the
// pictures of --png have them (light grey on black until a colour code
// says otherwise), 80 columns to a row, a longer line going on in the next
// row; in a column narrower than 640 pixels the whole bulletin is scaled
// down as a picture would be.  Text is written a run of one colour at a
// time, an element each, drawn by the browser's monospace font spaced to
// the cells; a run of one shade, box or block character is drawn by the
// style sheet, so that it fills its cells and joins whatever the font.  The
// colours are kept when printed.  "@CLS@" after something was shown starts
// a new screen, one below the other.
//
// The page needs nothing from outside: no script, no font, no picture.  The
// bulletin is one element, <div class="zelvik-bulletin">, and its style
// sheet (only the rules its colours and characters need) touches nothing
// outside it and outweighs a board's own rules inside it, so both can be
// put into a board's own page.
#pragma once

#include <bitset>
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
  // The bulletin alone, as the page has it, for a board's own page: its
  // <style> and its element.
  std::string fragment() const;
  // The bulletin's element, and its style sheet.
  std::string element() const;
  std::string style() const;

 private:
  void closeRun();

  std::vector<std::string> screens_ = {""};  // each screen's runs and line ends
  std::vector<std::string> lines_ = {""};    // the characters shown, line by line
  std::string run_;                          // the open run's characters, escaped
  int runAttribute_ = -1;                    // the open run's colours, -1 for none
  int runDrawn_ = 0;                         // the drawn character it repeats, 0 for text
  int wanted_ = 0x07;
  int column_ = 0;  // of the line, across its rows
  std::bitset<256> attributesUsed_;
  std::bitset<48> drawnUsed_;
  bool shownAnything_ = false;
};

// The page of a whole display file (up to its 0x1A).
std::string htmlPage(std::string_view file, std::string_view fallbackTitle);
// The fragment of a whole display file (up to its 0x1A): the page's style
// and element alone.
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

}  // namespace view
