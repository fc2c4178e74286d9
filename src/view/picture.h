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
// the bounds above.
Picture drawPicture(std::string_view file);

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
