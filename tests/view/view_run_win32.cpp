// Running zelvik-view on a Windows host.
#include "view_run.h"

ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments) {
  ChildOptions child;
  child.command = {ZELVIK_VIEW_PROGRAM};
  child.command.insert(child.command.end(), arguments.begin(), arguments.end());
  child.directory = directory;
  child.output = toFile(directory / "view.out");
  child.errors = toFile(directory / "view.err");
  const ChildEnd end = runChild(child);
  return {end.status, readFile(directory / "view.out"), readFile(directory / "view.err")};
}
