#include "view/ansi_art.h"

#include <algorithm>

#include "host/ansi_colour.h"

namespace view {

namespace {

// The width of a caller's screen, and the width ANSI art has where its SAUCE
// record is not read.  Given as the art's width, every viewer draws a
// bulletin's 77-column lines alike: a viewer that wraps as soon as a row is
// full, when told 77 columns, would start an empty row at each CR LF.
constexpr std::uint64_t kScreenColumns = 80;

void appendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void appendField(std::string& out, std::string_view text, std::size_t width, char fill) {
  out += text.substr(0, width);
  out.append(width - std::min(width, text.size()), fill);
}

}  // namespace

void AnsiArtScreen::put(std::string_view bytes) {
  out_ += bytes;
  size_ += bytes.size();
}

void AnsiArtScreen::put(char byte) {
  out_ += byte;
  ++size_;
}

// The code starts from SGR 0, so that no bold or blink of an earlier colour
// stays on.  A colour is sent only in front of a character that shows it.
void AnsiArtScreen::text(std::string_view bytes) {
  if (bytes.empty()) return;
  if (wanted_ != sent_) {
    const int foreground = wanted_ & 15;
    const int background = wanted_ >> 4;
    // The PC driver's eight colours are 30 to 37 (40 to 47) in ANSI order.
    const auto digit = [](int colour) { return static_cast<char>('0' + host::kAnsiColour[colour & 7] - 30); };
    put("\x1b[0;");
    if (foreground >= 8) put("1;");
    if (background >= 8) put("5;");
    put('3');
    put(digit(foreground));
    put(";4");
    put(digit(background));
    put('m');
    sent_ = wanted_;
    brightBackground_ = brightBackground_ || background >= 8;
  }
  // A blank for 0x00, which a terminal may drop; an escape byte would start
  // a code of its own and take the colours with it.
  const std::size_t start = out_.size();
  out_ += bytes;
  char* const end = out_.data() + out_.size();
  for (char* at = out_.data() + start; at != end; ++at) {
    if (*at == '\0') *at = ' ';
    if (*at == '\x1b') *at = '<';
  }
  size_ += bytes.size();
  lineOpen_ = true;
}

void AnsiArtScreen::controlCode(std::string_view letters) {
  if (letters == "CLS") put("\x1b[2J\x1b[H");
}

void AnsiArtScreen::lineEnd() {
  resetIfColoured();
  put("\r\n");
  lineOpen_ = false;
  ++lines_;
}

void AnsiArtScreen::resetIfColoured() {
  if (sent_ == -1) return;
  put("\x1b[0m");
  sent_ = -1;
}

void AnsiArtScreen::finish(std::string_view date) {
  resetIfColoured();
  out_ += '\x1a';
  out_ += sauce(date);
}

// SAUCE 00: 128 bytes, text fields padded with blanks, numbers little-endian.
std::string AnsiArtScreen::sauce(std::string_view date) const {
  const std::uint64_t lines = lines_ + (lineOpen_ ? 1 : 0);
  std::string record = "SAUCE00";
  appendField(record, "", 35, ' ');  // title
  appendField(record, "", 20, ' ');  // author
  appendField(record, "", 20, ' ');  // group
  appendField(record, date, 8, ' ');
  appendLittleEndian(record, std::min<std::uint64_t>(size_, 0xFFFFFFFF), 4);
  record += '\x01';  // data type: character
  record += '\x01';  // file type: ANSi
  appendLittleEndian(record, kScreenColumns, 2);
  appendLittleEndian(record, std::min<std::uint64_t>(lines, 0xFFFF), 2);
  appendLittleEndian(record, 0, 4);  // TInfo3, TInfo4
  record += '\0';                    // no comment block
  // Letter spacing 8 pixels (bits 1-2 = 01), as the font is drawn; iCE
  // colours (bit 0) when a bright background was used, so that a viewer
  // shows it bright instead of blinking.
  record += static_cast<char>(0x02 | (brightBackground_ ? 0x01 : 0x00));
  appendField(record, "IBM VGA", 22, '\0');
  return record;
}

}  // namespace view
