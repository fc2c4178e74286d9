// The whole-run helper on a POSIX host: fork and exec, a pipe for the output.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "run_helper.h"

const HostTraits kHost{
    .beforeExec = true, .caseSensitiveNames = true, .drives = false, .blankEndedNames = true};

RunDirectory::RunDirectory() {
  std::string pattern = "/tmp/zv-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

void readToTheEnd(int output, int errors, std::string& outputText, std::string& errorsText) {
  pollfd ends[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* texts[2] = {&outputText, &errorsText};
  int open = 2;
  while (open > 0) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t count = ::read(ends[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else {
        ends[i].fd = -1;
        --open;
      }
    }
  }
}

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  // Output through pipes, not files, so that a file-size limit set for the
  // run does not cut the report.
  int outputEnds[2];
  int errorEnds[2];
  if (::pipe(outputEnds) != 0) return {};
  if (::pipe(errorEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::chdir(directory.c_str()) != 0) ::_exit(127);
    ::dup2(input, 0);
    ::dup2(outputEnds[1], 1);
    ::dup2(errorEnds[1], 2);
    for (const int end : {outputEnds[0], outputEnds[1], errorEnds[0], errorEnds[1]}) ::close(end);
    if (options.beforeExec != nullptr) options.beforeExec();
    std::vector<char*> argv{const_cast<char*>(ZELVIK_PROGRAM)};
    for (const auto& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(ZELVIK_PROGRAM, argv.data());
    ::_exit(127);
  }
  ::close(outputEnds[1]);
  ::close(errorEnds[1]);
  RunResult result;
  readToTheEnd(outputEnds[0], errorEnds[0], result.output, result.errors);
  ::close(outputEnds[0]);
  ::close(errorEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (result.status == 0) keepBulletins(directory);
  return result;
}

std::string systemReasonNoFile() { return std::strerror(ENOENT); }
std::string systemReasonNoPath() { return std::strerror(ENOENT); }
