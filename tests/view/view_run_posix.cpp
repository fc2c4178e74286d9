// Running zelvik-view on a POSIX host.
#include "view_posix.h"
#include "view_run.h"

namespace {

// Both ways of starting the program build their options here, so they share one environment.
ChildOptions viewOptions(const ViewStart& start) {
  ChildOptions child;
  child.command = {ZELVIK_VIEW_PROGRAM};
  child.command.insert(child.command.end(), start.arguments.begin(), start.arguments.end());
  child.directory = start.directory;
  // The caller's locale must not reach the child. LC_ALL outranks LANG, so just one is set: LANG
  // when a language was asked for, else LC_ALL.
  child.unset = {"LANG", "LC_*"};
  child.environment = {start.lang.empty() ? "LC_ALL=C.UTF-8" : "LANG=" + start.lang};
  child.environment.insert(child.environment.end(), start.environment.begin(), start.environment.end());
  // A negative descriptor means none was given: input and output fall back to the null device, and
  // errors go where output goes.
  child.input = start.input >= 0 ? given(start.input) : nullDevice();
  child.output = start.output >= 0 ? given(start.output) : nullDevice();
  child.errors = start.error >= 0 ? given(start.error) : likeOutput();
  child.session = start.terminal;
  child.ignoreHangup = start.ignoreHangup;
  return child;
}

}  // namespace

ChildProcess startView(const ViewStart& start) { return ChildProcess(viewOptions(start)); }

ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments,
                const fs::path& caughtIn) {
  const fs::path caughtDirectory = caughtIn.empty() ? directory : caughtIn;
  ViewStart start;
  start.arguments = arguments;
  start.directory = directory.string();
  ChildOptions options = viewOptions(start);
  // No descriptors were set in start, so these files replace the fallbacks.
  options.output = toFile(caughtDirectory / "view.out");
  options.errors = toFile(caughtDirectory / "view.err");
  const ChildEnd end = runChild(options);
  return {end.status, readFile(caughtDirectory / "view.out"), readFile(caughtDirectory / "view.err")};
}
