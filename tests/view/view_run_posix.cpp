// Running zelvik-view on a POSIX host: fork and exec, output into files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "view_run.h"

ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments) {
  const fs::path out = directory / "view.out";
  const fs::path err = directory / "view.err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || error < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(error, 2);
    std::vector<char*> argv{const_cast<char*>(ZELVIK_VIEW_PROGRAM)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(ZELVIK_VIEW_PROGRAM, argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return {};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(out), readBytes(err)};
}
