// ZELVIK.CFG: where the user file lies and where the bulletin goes.
#pragma once

#include <string>

#include "host/host_files.h"

struct RunConfig {
  std::string userFilePrefix;  // line 2, exactly as read: put right before "USERS.DAT"
  std::string bulletinBase;    // line 3, exactly as read: ".BBS" is put after it
  host::FileId file;           // ZELVIK.CFG itself, which no bulletin may overwrite
  std::string path;            // the name the system knows it by, links followed
  host::File held;             // ZELVIK.CFG, held open until the bulletin's checks are done
};

inline constexpr char kConfigName[] = "ZELVIK.CFG";

// Reads lines 1 to 3 of ZELVIK.CFG in the current directory; line 1 is not
// used, later lines are not read.  Raises "File not found", "Permission
// denied" or "Path/File access error" when the file cannot be opened, and
// "Input past end of file" when it has fewer than three lines.
RunConfig loadRunConfig();
