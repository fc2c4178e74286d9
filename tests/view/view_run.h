// Runs the built zelvik-view as a sysop does, in a directory of its own, with
// its standard output and error caught in files.
#pragma once

#include <string>
#include <vector>

// The files and the fresh directory of a test, as the zelvik whole runs have
// them (readFile, writeFile, RunDirectory).
#include "run_helper.h"

struct ViewRun {
  int status = -1;  // the exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

// zelvik-view in `directory` with these arguments, standard input from the
// null device, standard output and error into files (view.out, view.err) in
// `caughtIn`: by default `directory` itself, elsewhere where a test checks
// what the directory holds.
ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments,
                const fs::path& caughtIn = {});
