// A name whose directory is not there: the sysop is told of the directory,
// which is what to make or to name again, not of the file in it.
#pragma once

#include <string_view>

namespace host {

// The directory part of `name` (a name as a run uses it, "gen/EDITORS.BBS"
// or "gen\EDITORS.BBS"), without the separators that end it: "gen".  The
// root stays "/"; nothing for a name without a directory part.
std::string_view directoryPart(std::string_view name);

// That directory part, where it, or a directory it is in, does not exist
// (not where it is there but cannot be reached, a loop of links, or a file);
// else nothing.
std::string_view missingDirectoryOf(std::string_view name);

}  // namespace host
