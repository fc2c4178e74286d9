#include "view/display_file.h"

#include <array>
#include <optional>

#include "view/cp437.h"

namespace view {

namespace {

// ANSI foreground codes in PC colour order; a background is 10 more.
constexpr std::array<int, 16> kAnsiForeground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                 90, 94, 92, 96, 91, 95, 93, 97};

constexpr int kNoAttribute = -1;

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The attribute of a colour code at the start of `text`, if one stands there.
std::optional<int> colourCode(std::string_view text) {
  if (text.size() < 4 || text[0] != '@' || text[1] != 'X') return std::nullopt;
  auto background = hexDigit(text[2]);
  auto foreground = hexDigit(text[3]);
  if (!background || !foreground) return std::nullopt;
  return *background * 16 + *foreground;
}

// The length of a control code at the start of `text`, or 0.
std::size_t controlCodeLength(std::string_view text) {
  if (text.empty() || text[0] != '@') return 0;
  std::size_t end = 1;
  while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
  if (end == 1 || end == text.size() || text[end] != '@') return 0;
  return end + 1;
}

class Screen {
 public:
  explicit Screen(Colours colours) : colours_(colours) {}

  void setAttribute(int attribute) { wanted_ = attribute; }

  // A colour is sent only in front of a character that shows it, so a run of
  // codes, or a code at the end of a line or of the file, costs nothing.
  void show(unsigned char byte) {
    if (colours_ == Colours::on && wanted_ != sent_) {
      out_ += "\x1b[" + std::to_string(kAnsiForeground[static_cast<std::size_t>(wanted_ & 15)]) + ";" +
              std::to_string(kAnsiForeground[static_cast<std::size_t>(wanted_ >> 4)] + 10) + "m";
      sent_ = wanted_;
    }
    appendUtf8(out_, cp437Char(byte));
  }

  // Resetting before the line end keeps a terminal that scrolls from painting
  // the new line, and later the shell prompt, in the last background.
  void endLine() {
    resetIfColoured();
    out_ += '\n';
  }

  void clear() {
    if (colours_ == Colours::on) {
      out_ += "\x1b[2J\x1b[H";
    } else {
      out_.clear();
    }
  }

  std::string finish() {
    resetIfColoured();
    return std::move(out_);
  }

 private:
  void resetIfColoured() {
    if (sent_ == kNoAttribute) return;
    out_ += "\x1b[0m";
    sent_ = kNoAttribute;
  }

  Colours colours_;
  int wanted_ = kNoAttribute;
  int sent_ = kNoAttribute;
  std::string out_;
};

}  // namespace

std::string renderDisplayFile(std::string_view file, Colours colours) {
  Screen screen(colours);
  std::size_t at = 0;
  while (at < file.size()) {
    const char byte = file[at];
    if (byte == '\x1a') break;
    if (byte == '\r' || byte == '\n') {
      screen.endLine();
      at += (byte == '\r' && at + 1 < file.size() && file[at + 1] == '\n') ? 2u : 1u;
      continue;
    }
    if (byte == '@') {
      const std::string_view rest = file.substr(at);
      if (auto attribute = colourCode(rest)) {
        screen.setAttribute(*attribute);
        at += 4;
        continue;
      }
      if (std::size_t length = controlCodeLength(rest)) {
        if (rest.substr(0, length) == "@CLS@") screen.clear();
        at += length;
        continue;
      }
    }
    screen.show(static_cast<unsigned char>(byte));
    ++at;
  }
  return screen.finish();
}

}  // namespace view
