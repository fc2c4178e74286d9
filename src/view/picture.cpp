#include "view/picture.h"

#include "view/display_file.h"

namespace view {

namespace {

constexpr int kColumns = 80;  // the library's rows, as the caller's screen has them
constexpr char kHex[] = "0123456789ABCDEF";

class PictureScreen : public DisplaySink {
 public:
  explicit PictureScreen(PictureSource& out) : out_(out) {}

  void text(std::string_view bytes) override {
    for (const char byte : bytes) {
      if (byte == '@') continue;
      out_.file += byte;
      ++column_;
    }
    rowShown_ = rowShown_ || !bytes.empty();
  }
  void attribute(int attribute) override {
    out_.file += "@X";
    out_.file += kHex[(attribute >> 4) & 15];
    out_.file += kHex[attribute & 15];
  }
  // The next screen starts in the next row.
  void controlCode(std::string_view letters) override {
    if (letters == "CLS" && rowShown_) lineEnd();
  }
  // The library goes on to the next row as soon as a row is full, where the
  // page waits for the next character: the line end of a line that fills its
  // row has been drawn already.
  void lineEnd() override {
    if (column_ == 0 || column_ % kColumns != 0) out_.file += "\r\n";
    column_ = 0;
    rowShown_ = false;
    out_.tooLarge = out_.tooLarge || ++lines_ > kPictureLines;
  }

 private:
  PictureSource& out_;
  std::size_t lines_ = 0;
  int column_ = 0;  // where the library draws next in its row, "@" left out
  bool rowShown_ = false;
};

}  // namespace

PictureSource pictureSource(std::string_view file) {
  PictureSource source;
  PictureScreen screen(source);
  DisplayParser parser(screen);
  parser.feed(file);
  parser.finish();
  return source;
}

bool PictureInput::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    if (ended_ || tooLarge_) break;
    if (byte == '\x1a') {
      ended_ = true;
      break;
    }
    // CR LF, a lone CR and a lone LF each count as a line end.
    if (byte == '\r' || (byte == '\n' && !afterCr_)) ++lines_;
    afterCr_ = byte == '\r';
    file_ += byte;
    tooLarge_ = file_.size() > kPictureBytes || lines_ > kPictureLines;
  }
  return !ended_ && !tooLarge_;
}

}  // namespace view
