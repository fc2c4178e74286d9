// A zelvik-view built without libansilove: no pictures.
#include "view/picture.h"

namespace view {

bool picturesAvailable() { return false; }

Picture drawPicture(std::string_view) { return {{}, "this zelvik-view was built without libansilove"}; }

}  // namespace view
