// Running zelvik-view on a Windows host.
#include "view_run.h"

// Sends the program's two output streams to files and reads them back once runChild has returned
// its end status.
ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments,
                const fs::path& caughtIn) {
  // With caughtIn empty, view.out and view.err land in the directory the program runs in.
  const fs::path caughtDirectory = caughtIn.empty() ? directory : caughtIn;
  ChildOptions child;
  child.command = {ZELVIK_VIEW_PROGRAM};
  child.command.insert(child.command.end(), arguments.begin(), arguments.end());
  child.directory = directory;
  child.output = toFile(caughtDirectory / "view.out");
  child.errors = toFile(caughtDirectory / "view.err");
  const ChildEnd end = runChild(child);
  return {end.status, readFile(caughtDirectory / "view.out"), readFile(caughtDirectory / "view.err")};
}
