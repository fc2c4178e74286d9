// The whole-run helper on a POSIX host: fork and exec, a pipe for the output.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "run_helper.h"

const HostTraits kHost{
    .beforeExec = true, .caseSensitiveNames = true, .drives = false, .blankEndedNames = true};

RunDirectory::RunDirectory() {
  std::string pattern = "/tmp/zv-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  // Output through a pipe, not a file, so that a file-size limit set for the
  // run does not cut the report.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(pipeEnds[1], 1);
    ::dup2(pipeEnds[1], 2);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (options.beforeExec != nullptr) options.beforeExec();
    std::vector<char*> argv{const_cast<char*>(ZELVIK_PROGRAM)};
    for (const auto& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(ZELVIK_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  RunResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (count <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.status == 0) keepBulletins(directory);
  return result;
}
