#include "view/html_page.h"

#include <algorithm>
#include <array>
#include <initializer_list>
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

// ---- Drawing the shades, boxes and blocks in a cell of 8 by 16 pixels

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

std::string px(int value) { return value == 0 ? "0" : std::to_string(value) + "px"; }

std::string rectLayer(const Rect& r) {
  return "linear-gradient(var(--zelvik-ink),var(--zelvik-ink)) " + px(r.x) + " " + px(r.y) + "/" +
         px(r.width) + " " + px(r.height) + " no-repeat";
}

// A shade: the dots of one colour in the even and odd rows, repeated down
// the cell, over a ground of the other.
std::string shadeLayers(const char* dots, std::initializer_list<int> even, std::initializer_list<int> odd,
                        const char* ground) {
  std::string layers;
  for (const bool evenRow : {true, false}) {
    for (const int x : evenRow ? even : odd) {
      const std::string colour = std::string("var(") + dots + ")";
      layers += "linear-gradient(" +
                (evenRow ? colour + " 1px,transparent 0" : "transparent 1px," + colour + " 0") + ") " +
                px(x) + " 0/1px 2px repeat-y,";
    }
  }
  return layers + "var(" + ground + ")";
}

// The background that draws `byte`, one of the drawn characters.
std::string drawing(unsigned char byte) {
  switch (byte) {
    case 0xB0: return shadeLayers("--zelvik-ink", {3, 7}, {1, 5}, "--zelvik-paper");
    case 0xB1: return shadeLayers("--zelvik-ink", {1, 3, 5, 7}, {0, 2, 4, 6}, "--zelvik-paper");
    case 0xB2: return shadeLayers("--zelvik-paper", {2, 6}, {0, 4}, "--zelvik-ink");
    case 0xDB: return rectLayer({0, 0, 8, 16}) + ",var(--zelvik-paper)";
    // The PC's half blocks meet a row above the middle.
    case 0xDC: return rectLayer({0, 7, 8, 9}) + ",var(--zelvik-paper)";
    case 0xDD: return rectLayer({0, 0, 4, 16}) + ",var(--zelvik-paper)";
    case 0xDE: return rectLayer({4, 0, 4, 16}) + ",var(--zelvik-paper)";
    case 0xDF: return rectLayer({0, 0, 8, 7}) + ",var(--zelvik-paper)";
    default: break;
  }
  std::string layers;
  for (const Rect& r : boxRects(kBoxes[byte - 0xB3])) layers += rectLayer(r) + ",";
  return layers + "var(--zelvik-paper)";
}

std::string hexByte(unsigned char byte) { return {kHex[byte >> 4], kHex[byte & 15]}; }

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

namespace {

std::string styleElement() { return "<style>" + bulletinStyle() + "</style>"; }

}  // namespace

void HtmlScreen::text(std::string_view bytes) {
  std::string& out = screens_.back();
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (colourOpen_ && open_ != wanted_) closeColour();
    if (!colourOpen_) {
      open_ = wanted_;
      out += "<span class=\"zp";
      out += kHex[(wanted_ >> 4) & 15];
      out += " zi";
      out += kHex[wanted_ & 15];
      out += "\">";
      colourOpen_ = true;
    }
    out += isDrawn(byte) ? "<i class=\"zd" + hexByte(byte) + "\">" : "<i>";
    appendEscaped(out, cp437Char(byte));
    out += "</i>";
  }
  lines_.back() += bytes;
  shownAnything_ = shownAnything_ || !bytes.empty();
}

void HtmlScreen::controlCode(std::string_view letters) {
  if (letters != "CLS" || !shownAnything_) return;
  closeColour();
  screens_.emplace_back();
}

void HtmlScreen::lineEnd() {
  closeColour();
  screens_.back() += '\n';
  lines_.emplace_back();
  shownAnything_ = true;
}

// A colour run ends at a line end and where the colour changes, so that each
// row's markup stands on its own.
void HtmlScreen::closeColour() {
  if (!colourOpen_) return;
  screens_.back() += "</span>";
  colourOpen_ = false;
}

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
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title +
      "</title>\n"
      "<style>html{background:#000000}body{margin:0}body>.zelvik-bulletin{margin:0 auto}</style>\n" +
      styleElement() + "\n</head>\n<body>\n" + element() + "\n</body>\n</html>\n";
  return out;
}

std::string HtmlScreen::fragment() const { return styleElement() + "\n" + element() + "\n"; }

std::string HtmlScreen::element() const {
  std::string out = "<div class=\"zelvik-bulletin\" lang=\"en\">";
  // The line end after <pre> is the one a browser drops, so that a first
  // line that shows nothing stays a row.
  for (std::size_t i = 0; i < screens_.size(); ++i) {
    out += "<pre>\n" + screens_[i];
    if (colourOpen_ && i + 1 == screens_.size()) out += "</span>";
    out += "</pre>";
  }
  return out + "</div>";
}

std::string bulletinStyle() {
  std::string style =
      ".zelvik-bulletin{display:block;width:640px;max-width:100%;overflow-x:auto;background:#000000}"
      ".zelvik-bulletin pre{display:block;width:640px;margin:0;padding:0;border:0;background:#000000;"
      "font:13px/16px monospace;white-space:pre-wrap;overflow-wrap:normal}"
      ".zelvik-bulletin span{margin:0;padding:0;border:0}"
      ".zelvik-bulletin i{display:inline-block;vertical-align:top;width:8px;height:16px;overflow:hidden;"
      "margin:0;padding:0;border:0;font:inherit;font-style:normal;text-align:center;"
      "color:var(--zelvik-ink);background:var(--zelvik-paper)}";
  for (std::size_t colour = 0; colour < kPalette.size(); ++colour) {
    style += std::string(".zelvik-bulletin .zp") + kHex[colour] + "{--zelvik-paper:" + kPalette[colour] + "}";
    style += std::string(".zelvik-bulletin .zi") + kHex[colour] + "{--zelvik-ink:" + kPalette[colour] + "}";
  }
  for (int byte = kFirstDrawn; byte <= kLastDrawn; ++byte) {
    const auto drawn = static_cast<unsigned char>(byte);
    style +=
        ".zelvik-bulletin .zd" + hexByte(drawn) + "{color:transparent;background:" + drawing(drawn) + "}";
  }
  return style;
}

namespace {

HtmlScreen screenOf(std::string_view file) {
  HtmlScreen screen;
  DisplayParser parser(screen);
  parser.feed(file);
  parser.finish();
  return screen;
}

}  // namespace

std::string htmlPage(std::string_view file, std::string_view fallbackTitle) {
  return screenOf(file).page(fallbackTitle);
}

std::string htmlFragment(std::string_view file) { return screenOf(file).fragment(); }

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
