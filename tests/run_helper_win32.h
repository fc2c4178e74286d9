// Whole runs that only a Windows host can stage.
#pragma once

#include "run_helper.h"

// zelvik in `directory` with standard output into `outputFile`, a disk file,
// and standard error to NUL; returns the exit status.
int runZelvikWithOutputTo(const fs::path& directory, const fs::path& outputFile);
