// A name whose directory is not there: the sysop is told of the directory,
// which is what to make or to name again, not of the file in it.
#pragma once

#include <string_view>

namespace host {

// That directory part, where it, or a directory it is in, does not exist
// (not where it is there but cannot be reached, a loop of links, or a file);
// else nothing.
std::string_view missingDirectoryOf(std::string_view name);

}  // namespace host
