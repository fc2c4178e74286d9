// Running zelvik-view on a POSIX host: fork and exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <thread>

#include "view_posix.h"
#include "view_run.h"

extern char** environ;

namespace {

bool isLocaleVariable(std::string_view entry) {
  return entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_", 0) == 0;
}

[[noreturn]] void execView(const ViewStart& start) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!isLocaleVariable(*entry)) environment.emplace_back(*entry);
  }
  environment.push_back(start.lang.empty() ? "LC_ALL=C.UTF-8" : "LANG=" + start.lang);
  environment.insert(environment.end(), start.environment.begin(), start.environment.end());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<char*> argv{const_cast<char*>(ZELVIK_VIEW_PROGRAM)};
  for (const auto& argument : start.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
  if (start.ignoreHangup) ::signal(SIGHUP, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int input = start.input >= 0 ? start.input : ::open("/dev/null", O_RDONLY);
  const int output = start.output >= 0 ? start.output : ::open("/dev/null", O_WRONLY);
  const int error = start.error >= 0 ? start.error : output;
  if (input < 0 || output < 0) ::_exit(127);
  if (!start.directory.empty() && ::chdir(start.directory.c_str()) != 0) ::_exit(127);
  if (start.terminal) {
    ::setsid();
    ::ioctl(output, TIOCSCTTY, 0);
  }
  ::dup2(input, 0);
  ::dup2(output, 1);
  ::dup2(error, 2);
  for (int fd = 3; fd < 256; ++fd) ::close(fd);
  ::execve(ZELVIK_VIEW_PROGRAM, argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace

pid_t startView(const ViewStart& start) {
  const pid_t child = ::fork();
  if (child == 0) execView(start);
  return child;
}

ViewEnd waitForView(pid_t child, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  ViewEnd end;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return end;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  end.ended = true;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

ViewRun runView(const fs::path& directory, const std::vector<std::string>& arguments) {
  const fs::path out = directory / "view.out";
  const fs::path err = directory / "view.err";
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0 || error < 0) return {};
  ViewStart start;
  start.arguments = arguments;
  start.directory = directory.string();
  start.output = output;
  start.error = error;
  const pid_t child = startView(start);
  ::close(output);
  ::close(error);
  if (child < 0) return {};
  const ViewEnd end = waitForView(child);
  return {end.status, readFile(out), readFile(err)};
}
