#include "view/display_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "host/ansi_colour.h"
#include "view/cp437.h"

namespace view {

namespace {

constexpr int kNoAttribute = -1;
constexpr std::size_t kLongestControlCode = 16;  // letters

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
int hexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Bytes that may end a run of plain text.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (const char c : {'@', '\r', '\n', '\x1a'}) special[static_cast<unsigned char>(c)] = true;
  return special;
}();
bool isSpecial(char c) { return kSpecial[static_cast<unsigned char>(c)]; }

enum class Prefix { dead, open, colour, control };

// What the bytes from an "@" on are so far.  A colour code wins over a
// control code of the same start ("@XAB" is a colour).
Prefix classify(const char* code, std::size_t length) {
  const bool colourOpen =
      length >= 2 && code[1] == 'X' && (length < 3 || isHex(code[2])) && (length < 4 || isHex(code[3]));
  if (colourOpen && length == 4) return Prefix::colour;
  std::size_t letters = 0;
  while (1 + letters < length && isLetter(code[1 + letters])) ++letters;
  if (length >= 3 && code[length - 1] == '@' && letters == length - 2) return Prefix::control;
  if (letters == length - 1 && letters <= kLongestControlCode) return Prefix::open;
  return colourOpen ? Prefix::open : Prefix::dead;
}

// Each byte's character in the output's character set, made once; room for
// any code point in UTF-8, though code page 437 needs three bytes at most.
struct Glyph {
  char bytes[4];
  unsigned char length;
};
using GlyphTable = std::array<Glyph, 256>;

GlyphTable makeGlyphs(Charset charset) {
  GlyphTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    Glyph& glyph = table[static_cast<std::size_t>(byte)];
    std::string bytes;
    if (charset == Charset::utf8) {
      appendUtf8(bytes, cp437Char(static_cast<unsigned char>(byte)));
    } else {
      bytes += cp437Ascii(static_cast<unsigned char>(byte));
    }
    glyph.length = static_cast<unsigned char>(std::min(bytes.size(), sizeof glyph.bytes));
    std::copy_n(bytes.begin(), glyph.length, glyph.bytes);
  }
  return table;
}

const GlyphTable& glyphs(Charset charset) {
  static const GlyphTable utf8 = makeGlyphs(Charset::utf8);
  static const GlyphTable ascii = makeGlyphs(Charset::ascii);
  return charset == Charset::utf8 ? utf8 : ascii;
}

void appendNumber(std::string& out, int number) {
  if (number >= 10) appendNumber(out, number / 10);
  out += static_cast<char>('0' + number % 10);
}

}  // namespace

// ---- The parser

bool DisplayParser::feed(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size() && !ended_) {
    if (pendingLength_ == 0 && !afterCr_) {
      const char* const data = bytes.data();
      std::size_t end = at;
      while (end < bytes.size() && !isSpecial(data[end])) ++end;
      if (end > at) {
        sink_.text(bytes.substr(at, end - at));
        at = end;
        continue;
      }
    }
    take(bytes[at++]);
  }
  return !ended_;
}

void DisplayParser::take(char byte) {
  if (afterCr_) {
    afterCr_ = false;
    if (byte == '\n') return;
  }
  if (pendingLength_ > 0) {
    pending_[pendingLength_++] = byte;
    switch (classify(pending_, pendingLength_)) {
      case Prefix::open: return;
      case Prefix::colour:
        pendingLength_ = 0;
        sink_.attribute(hexValue(pending_[2]) * 16 + hexValue(pending_[3]));
        return;
      case Prefix::control: {
        const std::string_view letters(pending_ + 1, pendingLength_ - 2);
        pendingLength_ = 0;
        sink_.controlCode(letters);
        return;
      }
      case Prefix::dead: flushPending(); return;
    }
    return;
  }
  switch (byte) {
    case '\x1a': ended_ = true; return;
    case '\r':
      sink_.lineEnd();
      afterCr_ = true;
      return;
    case '\n': sink_.lineEnd(); return;
    case '@':
      pending_[0] = byte;
      pendingLength_ = 1;
      return;
    default: sink_.text(std::string_view(&byte, 1));
  }
}

// The "@" that started the pending bytes is text; a code may start at any of
// the bytes after it.
void DisplayParser::flushPending() {
  char rest[kLongestCode];
  const std::size_t length = pendingLength_ - 1;
  for (std::size_t i = 0; i < length; ++i) rest[i] = pending_[i + 1];
  pendingLength_ = 0;
  sink_.text("@");
  for (std::size_t i = 0; i < length && !ended_; ++i) take(rest[i]);
}

void DisplayParser::finish() {
  while (pendingLength_ > 0) flushPending();
  afterCr_ = false;
}

// ---- The terminal preview

TerminalScreen::TerminalScreen(Colours colours, Charset charset, std::string& out)
    : colours_(colours), charset_(charset), out_(out), wanted_(kNoAttribute), sent_(kNoAttribute) {}

// A colour is sent only in front of a character that shows it, so a run of
// codes, or a code at the end of a line or of the file, costs nothing.
void TerminalScreen::text(std::string_view bytes) {
  if (bytes.empty()) return;
  if (colours_ == Colours::on && wanted_ != sent_) {
    out_ += "\x1b[";
    appendNumber(out_, host::kAnsiColour[wanted_ & 15]);
    out_ += ';';
    appendNumber(out_, host::kAnsiColour[wanted_ >> 4] + 10);
    out_ += 'm';
    sent_ = wanted_;
  }
  // Room for the longest glyph of every byte, then cut to what was used:
  // this loop is where a large file spends its time.
  const GlyphTable& table = glyphs(charset_);
  const std::size_t start = out_.size();
  out_.resize(start + bytes.size() * sizeof(Glyph::bytes));
  char* at = out_.data() + start;
  for (const char byte : bytes) {
    const Glyph& glyph = table[static_cast<unsigned char>(byte)];
    std::memcpy(at, glyph.bytes, sizeof glyph.bytes);
    at += glyph.length;
  }
  out_.resize(static_cast<std::size_t>(at - out_.data()));
  wroteAnything_ = true;
}

void TerminalScreen::controlCode(std::string_view letters) {
  if (letters != "CLS") return;
  if (colours_ == Colours::on) {
    out_ += "\x1b[2J\x1b[H";
  } else if (wroteAnything_) {
    out_ += '\f';
  }
}

// Resetting before the line end keeps a terminal that scrolls from painting
// the new line, and later the shell prompt, in the last background.
void TerminalScreen::lineEnd() {
  resetIfColoured();
  out_ += '\n';
  wroteAnything_ = true;
}

void TerminalScreen::finish() { resetIfColoured(); }

void TerminalScreen::resetIfColoured() {
  if (sent_ == kNoAttribute) return;
  out_ += "\x1b[0m";
  sent_ = kNoAttribute;
}

}  // namespace view
