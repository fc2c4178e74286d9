// Running zelvik-view on a Windows host: through cmd.exe, output into files.
#include <cstdlib>

#include "view_run.h"

ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments) {
  const fs::path out = directory / "view.out";
  const fs::path err = directory / "view.err";
  std::string command = "cd /d \"" + directory.string() + "\" && \"" ZELVIK_VIEW_PROGRAM "\"";
  for (const auto& argument : arguments) command += " \"" + argument + "\"";
  command += " <NUL >\"" + out.string() + "\" 2>\"" + err.string() + "\"";
  // cmd.exe takes off the first and the last quote of a command that has
  // more than two; a pair around the whole keeps the inner ones.
  const int status = std::system(("\"" + command + "\"").c_str());
  return {status, readFile(out), readFile(err)};
}
