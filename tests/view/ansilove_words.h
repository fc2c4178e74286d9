// libansilove's own words for a file it cannot draw, which zelvik-view passes
// on; only a build that draws pictures has them.
#pragma once

#include <string>

std::string ansiloveFormatError();
