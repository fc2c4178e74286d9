// Pictures through libansilove.
#include <ansilove.h>

#include <string>
#include <vector>

#include "view/picture.h"

namespace view {

bool picturesAvailable() { return true; }

Picture drawPicture(std::string_view file) {
  PictureSource source = pictureSource(file);
  if (source.tooLarge) {
    return {{},
            "its screens, one under the other, are more than " + std::to_string(kPictureLines) + " lines"};
  }
  // A bulletin that shows nothing is one empty row, as the library draws a
  // colour code alone; an empty file it refuses.
  if (source.file.empty() && !file.empty()) source.file = "@X07";
  ansilove_ctx context{};
  ansilove_options options{};
  if (ansilove_init(&context, &options) != 0) return {{}, "libansilove could not start"};
  // The library draws from a buffer it mapped itself; it is lent ours and
  // given its own empty one back before it cleans up.
  std::uint8_t* const own = context.buffer;
  std::vector<std::uint8_t> bytes(source.file.begin(), source.file.end());
  context.buffer = bytes.data();
  context.length = bytes.size();
  Picture picture;
  if (ansilove_pcboard(&context, &options) == 0 && context.png.buffer != nullptr && context.png.length > 0) {
    picture.png.assign(reinterpret_cast<const char*>(context.png.buffer),
                       static_cast<std::size_t>(context.png.length));
  } else {
    const char* said = ansilove_error(&context);
    picture.error = said != nullptr && *said != '\0' ? said : "libansilove drew nothing";
  }
  context.buffer = own;
  ansilove_clean(&context);
  return picture;
}

}  // namespace view
