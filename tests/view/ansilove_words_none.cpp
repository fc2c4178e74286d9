// A build without libansilove draws no picture, so no test asks for its words.
#include "ansilove_words.h"

std::string ansiloveFormatError() { return {}; }
