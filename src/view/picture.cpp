#include "view/picture.h"

namespace view {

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
