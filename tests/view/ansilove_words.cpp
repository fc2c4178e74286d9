/*
 * Gets libansilove's format-error message from a context that never loaded a file.
 */
#include "ansilove_words.h"

#include <ansilove.h>

std::string ansiloveFormatError() {
  ansilove_ctx context{};
  context.error = ANSILOVE_FORMAT_ERROR;
  const char* words = ansilove_error(&context);
  return words != nullptr ? words : "";
}
