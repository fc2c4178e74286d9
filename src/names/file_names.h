// The name rules for the user file and the bulletin, as DOS had them.
#pragma once

#include <string>
#include <string_view>

#include "failure/file_errors.h"

// Checked before any file operation: no control byte, none of
// " | + , ; < = > [ ] * ?, a colon only as the second byte after a letter,
// at most 129 bytes with the current directory filled in.  Raises "Bad file
// name" (or what the host says of a drive) at `location`; returns the name as
// the host takes it.
std::string checkedPath(std::string_view name, FileRole role, Location location);
