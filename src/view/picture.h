// Pictures of bulletin display files, drawn by Debian's libansilove in its
// display-file mode with the options the ansilove program takes by default:
// the 80x25 VGA font of code page 437, cells of 8 by 16 pixels, 80 columns,
// a row for each line.  A zelvik-view built without libansilove draws none.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace view {

bool picturesAvailable();

// Bounds on what is drawn, so that a picture stays a few megabytes: the
// bytes and the line ends before the 0x1A that ends the file.
inline constexpr std::size_t kPictureBytes = 65536;
inline constexpr std::size_t kPictureLines = 1000;

struct Picture {
  std::string png;    // the PNG file's bytes
  std::string error;  // why there is none
};

// `file` is the display file up to (not with) the 0x1A that ends it, within
// the bounds above.  What is drawn is its pictureSource.
Picture drawPicture(std::string_view file);

// What callers see, as the library is to draw it, which it would not from
// the display file itself: the board's macros ("@USER@", "@MOREOFF@") left
// out, where the library would draw their letters; each screen that "@CLS@"
// starts under the one before, as the web page has them, where the library
// would draw the last alone; a line that fills its row one row, where the
// library would leave the next one empty; every line end CR LF, a lone CR
// one too.  The colour codes stand as they are, and an "@" that starts no
// code is left out, as the library leaves it.
struct PictureSource {
  std::string file;
  bool tooLarge = false;  // more line ends than kPictureLines, the screens' own counted
};
PictureSource pictureSource(std::string_view file);

// Reads a display file for a picture, up to the 0x1A that ends it.
class PictureInput {
 public:
  // The next bytes of the file; false once the file has ended at a 0x1A or
  // the bytes are past a bound.
  bool feed(std::string_view bytes);
  bool tooLarge() const { return tooLarge_; }
  const std::string& file() const { return file_; }

 private:
  std::string file_;
  std::size_t lines_ = 0;
  bool afterCr_ = false;
  bool ended_ = false;
  bool tooLarge_ = false;
};

}  // namespace view
