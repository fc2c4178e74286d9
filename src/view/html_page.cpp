#include "view/html_page.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "view/cp437.h"

namespace view {

namespace {

// The PC's sixteen text colours as the pictures draw them.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};
constexpr char kHex[] = "0123456789ABCDEF";

constexpr int kColumns = 80;

// The characters the style sheet draws: shades, boxes and blocks.
constexpr unsigned char kFirstDrawn = 0xB0;
constexpr unsigned char kLastDrawn = 0xDF;
bool isDrawn(unsigned char byte) { return byte >= kFirstDrawn && byte <= kLastDrawn; }

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '&': out += "&amp;"; return;
    case '"': out += "&quot;"; return;
    default: appendUtf8(out, c);
  }
}

// ---- The shades, boxes and blocks in a cell of 8 by 16 pixels

struct Rect {
  int x, y, width, height;
};
struct Span {
  int from, to;  // [from, to)
};

// The arms of a box character from the cell's middle: 0 none, 1 a single
// line, 2 a double one.
struct Arms {
  int up, down, left, right;
};

// Code page 437's box characters, 0xB3 to 0xDA.
constexpr std::array<Arms, 0xDA - 0xB3 + 1> kBoxes = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0},  // │┤╡╢╖╕
    {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0},  // ╣║╗╝╜╛
    {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1},  // ┐└┴┬├─
    {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},  // ┼╞╟╚╔╩
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // ╦╠═╬╧╨
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1},  // ╤╥╙╘╒╓
    {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},                              // ╫╪┘┌
}};

// Where the lines of an arm lie across it, single or double: the rows of a
// horizontal arm, the columns of a vertical one.
std::vector<Span> linesOf(int weight, bool horizontal) {
  if (weight == 0) return {};
  if (weight == 1) return {horizontal ? Span{7, 8} : Span{3, 5}};
  return horizontal ? std::vector<Span>{{5, 6}, {7, 8}} : std::vector<Span>{{2, 4}, {5, 7}};
}

// An arm reaches from the cell's edge to the lines across it: to the nearer
// of them where something goes on beyond (the line across goes through and
// a single arm ends there, or a double arm's line has an arm on its own
// side), else to the farther one, so that corners close, a single line
// crosses a double one, and double crossings stay open as on the PC screen.
Span reach(const std::vector<Span>& across, bool fromStart, bool goesOn, int middle, int size) {
  if (across.empty()) return fromStart ? Span{0, middle} : Span{middle, size};
  const Span near = fromStart ? across.front() : across.back();
  const Span far = fromStart ? across.back() : across.front();
  return fromStart ? Span{0, (goesOn ? near : far).to} : Span{(goesOn ? near : far).from, size};
}

// The arms that run one way (`horizontal`, left and right; else up and
// down), given the arms at either end of that way and the two across it.
void addArms(std::vector<Rect>& rects, bool horizontal, int start, int end, int acrossStart, int acrossEnd) {
  const std::vector<Span> across = linesOf(std::max(acrossStart, acrossEnd), !horizontal);
  const int middle = horizontal ? 4 : 8;
  const int size = horizontal ? 8 : 16;
  for (const bool fromStart : {true, false}) {
    const int weight = fromStart ? start : end;
    const std::vector<Span> lines = linesOf(weight, horizontal);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const bool goesOn = weight == 1 ? acrossStart != 0 && acrossEnd != 0 && (fromStart ? end : start) == 0
                                      : (k == 0 ? acrossStart : acrossEnd) != 0;
      const Span along = reach(across, fromStart, goesOn, middle, size);
      const Span line = lines[k];
      rects.push_back(horizontal ? Rect{along.from, line.from, along.to - along.from, line.to - line.from}
                                 : Rect{line.from, along.from, line.to - line.from, along.to - along.from});
    }
  }
}

std::vector<Rect> boxRects(const Arms& arms) {
  std::vector<Rect> rects;
  addArms(rects, true, arms.left, arms.right, arms.up, arms.down);
  addArms(rects, false, arms.up, arms.down, arms.left, arms.right);
  return rects;
}

// ---- Drawing the shades, boxes and blocks
//
// A run of one such character is one element of 8 by 16 cells' width, its
// text transparent and its character drawn by background layers that repeat
// every cell.  Lengths are in --zelvik-u, one pixel of the PC screen: a CSS pixel
// where the bulletin has its 640, less in a narrower column, so that the
// whole bulletin scales as a picture would.

std::string number(double value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string percent(int part, int whole) { return number(100.0 * part / whole) + "%"; }

std::string pcPixels(int count) {
  return count == 0 ? "0" : "calc(var(--zelvik-u)*" + std::to_string(count) + ")";
}

// The stops of a band of `colour` from `from` to `from + length` of a cell
// `size` long, clear around it.
std::string band(int from, int length, int size, const std::string& colour) {
  std::string stops = from > 0 ? "#0000 " + percent(from, size) + "," + colour + " 0" : colour;
  if (from + length < size) stops += " " + percent(from + length, size) + ",#0000 0";
  return stops;
}

// A filled rectangle of the cell in `colour`, repeated along the run.
std::string rectLayer(const Rect& r, const char* colour = "var(--i)") {
  // Across the whole run: one gradient from top to bottom.
  if (r.x == 0 && r.width == 8) return "linear-gradient(" + band(r.y, r.height, 16, colour) + ")";
  return "linear-gradient(90deg," + band(r.x, r.width, 8, colour) + ") 0 " + pcPixels(r.y) + "/var(--c) " +
         (r.height == 16 ? "100%" : pcPixels(r.height)) + " repeat-x";
}

// A shade's dot at (x, row) of its pattern, 4 pixels wide and 2 high: the
// quarter of a conic gradient next to a corner of the pattern, moved to its
// place.
std::string dotLayer(int x, int row, const char* colour) {
  return std::string("conic-gradient(") + (row == 1 ? "from 90deg " : "") + "at 75% 50%," + colour +
         " 25%,#0000 0) " + pcPixels(x - 3) + " 0/" + pcPixels(4) + " " + pcPixels(2);
}

// The background that draws `byte`, one of the drawn characters, in the ink
// (--i) on the paper (--p) of its run.
std::string drawing(unsigned char byte) {
  switch (byte) {
    case 0xB0: return dotLayer(3, 0, "var(--i)") + "," + dotLayer(1, 1, "var(--i)") + ",var(--p)";
    case 0xB1:
      return "conic-gradient(var(--i) 25%,var(--p) 0 50%,var(--i) 0 75%,var(--p) 0) 0 0/" + pcPixels(2) +
             " " + pcPixels(2);
    case 0xB2: return dotLayer(2, 0, "var(--p)") + "," + dotLayer(0, 1, "var(--p)") + ",var(--i)";
    case 0xDB: return "var(--i)";
    // The PC's half blocks meet a row above the middle.
    case 0xDC: return rectLayer({0, 7, 8, 9}) + ",var(--p)";
    case 0xDD: return rectLayer({0, 0, 4, 16}) + ",var(--p)";
    case 0xDE: return rectLayer({4, 0, 4, 16}) + ",var(--p)";
    case 0xDF: return rectLayer({0, 0, 8, 7}) + ",var(--p)";
    default: break;
  }
  std::string layers;
  for (const Rect& r : boxRects(kBoxes[byte - 0xB3])) layers += rectLayer(r) + ",";
  return layers + "var(--p)";
}

std::string hexByte(unsigned char byte) { return {kHex[byte >> 4], kHex[byte & 15]}; }

// Every rule of the bulletin's style sheet starts with this: only the
// bulletin's element and what is inside it are styled, and the :not() of an
// id no element has outweighs a board's own rules for div, pre and the like
// (an id's weight), wherever they come.
constexpr char kScope[] = ".zelvik-bulletin:not(#z)";

// The palette colour `index` as three hexadecimal digits: each of the PC's
// colours has doubled digits.
std::string shortColour(int index) {
  const char* c = kPalette[static_cast<std::size_t>(index)];
  return {'#', c[1], c[3], c[5]};
}

// ---- The page's title

std::string toUtf8(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) appendEscaped(out, cp437Char(static_cast<unsigned char>(byte)));
  return out;
}

bool isWordByte(char c) { return c > ' ' && c < '\x7f'; }
bool isAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The first line that shows a word, without the frame around it.
std::optional<std::string_view> firstWords(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::none_of(line.begin(), line.end(), isAlphanumeric)) continue;
    const auto first = std::find_if(line.begin(), line.end(), isWordByte);
    const auto last = std::find_if(line.rbegin(), line.rend(), isWordByte).base();
    return std::string_view(&*first, static_cast<std::size_t>(last - first));
  }
  return std::nullopt;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The board's name in the footer Zelvik writes: "Zelvik v1.0 * NAME * PHONE".
std::optional<std::string_view> boardName(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::size_t mark = line.find("Zelvik v");
    if (mark == std::string::npos) continue;
    const std::size_t start = line.find(" * ", mark);
    if (start == std::string::npos) continue;
    const std::size_t end = line.find(" * ", start + 3);
    if (end == std::string::npos) continue;
    const std::string_view name = trimBlanks(std::string_view(line).substr(start + 3, end - start - 3));
    if (!name.empty()) return name;
  }
  return std::nullopt;
}

}  // namespace

// ---- The screen

void HtmlScreen::text(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const int drawn = isDrawn(byte) ? byte : 0;
    // A drawn run is one box on the row, so it ends where the row does; text
    // wraps to the next row by itself.
    const bool rowStarts = column_ > 0 && column_ % kColumns == 0;
    if (runAttribute_ != wanted_ || runDrawn_ != drawn || (drawn != 0 && rowStarts)) closeRun();
    if (runAttribute_ < 0) {
      runAttribute_ = wanted_;
      runDrawn_ = drawn;
    }
    appendEscaped(run_, cp437Char(byte));
    ++column_;
  }
  lines_.back() += bytes;
  shownAnything_ = shownAnything_ || !bytes.empty();
}

void HtmlScreen::controlCode(std::string_view letters) {
  if (letters != "CLS" || !shownAnything_) return;
  closeRun();
  screens_.emplace_back();
  column_ = 0;
}

void HtmlScreen::lineEnd() {
  closeRun();
  screens_.back() += '\n';
  lines_.emplace_back();
  column_ = 0;
  shownAnything_ = true;
}

// A run is the characters of one colour (and of one drawn character) in a
// row, one element: text the browser can find, select and read as words.
void HtmlScreen::closeRun() {
  if (runAttribute_ < 0) return;
  std::string& out = screens_.back();
  const auto attribute = static_cast<unsigned char>(runAttribute_);
  attributesUsed_.set(attribute);
  if (runDrawn_ != 0) {
    drawnUsed_.set(static_cast<std::size_t>(runDrawn_ - kFirstDrawn));
    // The frames, bars and shades are the picture, not words to be read out.
    out += "<z-d class=\"x" + hexByte(attribute) + " d" + hexByte(static_cast<unsigned char>(runDrawn_)) +
           "\" aria-hidden=\"true\">" + run_ + "</z-d>";
  } else {
    out += "<z-t class=\"x" + hexByte(attribute) + "\">" + run_ + "</z-t>";
  }
  run_.clear();
  runAttribute_ = -1;
  runDrawn_ = 0;
}

std::string HtmlScreen::element() const {
  HtmlScreen ended = *this;
  ended.closeRun();
  std::string out = "<div class=\"zelvik-bulletin\" lang=\"en\" dir=\"ltr\">";
  // The line end after <pre> is the one a browser drops, so that a first
  // line that shows nothing stays a row.
  for (const std::string& screen : ended.screens_) out += "<pre>\n" + screen + "</pre>";
  return out + "</div>";
}

std::string HtmlScreen::style() const {
  HtmlScreen ended = *this;
  ended.closeRun();
  const std::string scope = kScope;
  // The element sets every property anew (all:initial), so that nothing a
  // board's page sets for the text around it (spacing, case, shadows, the
  // direction, a centred text) reaches the bulletin; a column narrower than
  // its 640 pixels scales it.  The scale is worked out once, on the screen's
  // element, as a length (a property registered below) that the runs inherit: a
  // container's width in every run's own style makes a long bulletin paint
  // twice as late.
  std::string style =
      scope +
      "{all:initial;display:block;width:640px;max-width:100%;overflow:hidden;container-type:inline-size;"
      "direction:ltr;unicode-bidi:isolate;background:#000;"
      "print-color-adjust:exact;-webkit-print-color-adjust:exact}" +
      // Each character takes its 8 by 16, whatever the font's own width
      // (letter-spacing makes up the difference) and whatever a minimum font
      // size makes of the letters; rows break at the 80th column.  One pixel
      // more than the 640 keeps the 80th character from wrapping where the
      // widths add up to a hair more.
      scope +
      ">pre{all:unset;--zelvik-u:min(1px,100cqw/640);--c:calc(var(--zelvik-u)*8);display:block;"
      "width:calc(var(--zelvik-u)*640 + 1px);background:#000;color:#aaa;"
      "font:calc(var(--zelvik-u)*13.75)/calc(var(--zelvik-u)*16) \"DejaVu Sans Mono\",\"Liberation Mono\","
      "monospace;letter-spacing:calc(var(--c) - 1ch);font-kerning:none;font-variant-ligatures:none;"
      "white-space:break-spaces;line-break:anywhere;word-break:break-all;"
      "text-size-adjust:none;-webkit-text-size-adjust:none}" +
      scope + " pre *{all:unset}" + scope + " pre z-t{color:var(--i);background-color:var(--p)}" + scope +
      // A drawn run's glyphs have no size, so that no audit takes them for
      // text; its cells' width is the letter-spacing alone.
      " pre z-d{display:inline-block;vertical-align:top;height:calc(var(--zelvik-u)*16);font-size:0;"
      "letter-spacing:var(--c);color:transparent}";
  for (std::size_t attribute = 0; attribute < ended.attributesUsed_.size(); ++attribute) {
    if (!ended.attributesUsed_.test(attribute)) continue;
    style += ".zelvik-bulletin .x" + hexByte(static_cast<unsigned char>(attribute)) +
             "{--i:" + shortColour(static_cast<int>(attribute & 15)) +
             ";--p:" + shortColour(static_cast<int>(attribute >> 4)) + "}";
  }
  for (std::size_t drawn = 0; drawn < ended.drawnUsed_.size(); ++drawn) {
    if (!ended.drawnUsed_.test(drawn)) continue;
    const auto byte = static_cast<unsigned char>(kFirstDrawn + drawn);
    style += scope + " .d" + hexByte(byte) + "{background:" + drawing(byte) + "}";
  }
  // Last, so that a fragment starts as the earlier ones did, with the
  // element's own rule.
  return style + "@property --zelvik-u{syntax:\"<length>\";inherits:true;initial-value:1px}";
}

std::string HtmlScreen::fragment() const { return "<style>" + style() + "</style>\n" + element() + "\n"; }

std::string HtmlScreen::page(std::string_view fallbackTitle) const {
  std::string title;
  if (const auto words = firstWords(lines_)) {
    title = toUtf8(*words);
    if (const auto name = boardName(lines_)) title += " \xE2\x80\x93 " + toUtf8(*name);
  } else {
    // A name in the locale's bytes: its ASCII, the rest marked.
    for (const char c : fallbackTitle)
      appendEscaped(title, c >= ' ' && c < '\x7f' ? static_cast<char32_t>(c) : U'?');
  }
  // Black around the bulletin on a screen; on paper only the bulletin is
  // dark.  The bulletin is the page's main content, for those who go by
  // its landmarks.
  return "<!DOCTYPE html>\n"
         "<html lang=\"en\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         title +
         "</title>\n"
         "<style>@media screen{html{background:#000}}body{margin:0}"
         "main>.zelvik-bulletin:not(#z){margin:0 auto}</style>\n"
         "<style>" +
         style() +
         "</style>\n"
         "</head>\n"
         "<body>\n<main>\n" +
         element() + "\n</main>\n</body>\n</html>\n";
}

std::string htmlPage(std::string_view file, std::string_view fallbackTitle) {
  HtmlScreen screen;
  DisplayParser parser(screen);
  parser.feed(file);
  parser.finish();
  return screen.page(fallbackTitle);
}

std::string htmlFragment(std::string_view file) {
  HtmlScreen screen;
  DisplayParser parser(screen);
  parser.feed(file);
  parser.finish();
  return screen.fragment();
}

bool looksLikeAFragment(std::string_view start) { return start.starts_with("<style>.zelvik-bulletin"); }

bool looksLikeAPage(std::string_view start) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; };
  if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
  while (!start.empty() && isBlank(start.front())) start.remove_prefix(1);
  // The word, in any case, as a whole name: "<htmlfoo" or "<html-notes" is
  // someone's text.
  auto startsWith = [&](std::string_view word) {
    return start.size() >= word.size() &&
           std::equal(word.begin(), word.end(), start.begin(),
                      [](char a, char b) {
                        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                      }) &&
           (start.size() == word.size() || isBlank(start[word.size()]) || start[word.size()] == '>');
  };
  return startsWith("<!doctype html") || startsWith("<html");
}

}  // namespace view
