// The child-process helper on a POSIX host.  Everything the child needs is
// made in the test first (the files opened, the pipes, argv and envp), so
// that the child only moves descriptors and execs.  Either way the start
// returns once the program is execed, or has failed to be.  A child that needs no
// code of the test's between fork and exec is started with posix_spawn,
// which does not copy the test program's memory map: for a test program
// built with the sanitizers that copy takes longer than a run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "child_process.h"

extern char** environ;

namespace {}  // namespace

std::string programInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= directories.size();) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

namespace {

bool unsetBy(std::string_view entry, const std::vector<std::string>& unset) {
  const std::string_view name = entry.substr(0, entry.find('='));
  for (const std::string& pattern : unset) {
    if (pattern.ends_with('*') ? name.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))
                               : name == pattern)
      return true;
  }
  return false;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void closeIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

}  // namespace

struct ChildProcess::State {
  pid_t pid = -1;
  int endEvent = -1;         // a pidfd
  int caught[2] = {-1, -1};  // the read ends of standard output and error
  bool reaped = false;
  int waitStatus = 0;
  long peakKiB = 0;

  ~State() {
    if (pid > 0 && !reaped) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    closeIfOpen(endEvent);
    closeIfOpen(caught[0]);
    closeIfOpen(caught[1]);
  }

  void reap(int options) {
    int status = 0;
    rusage usage{};
    pid_t done;
    while ((done = ::wait4(pid, &status, options, &usage)) < 0 && errno == EINTR) {
    }
    if (done != pid) return;
    reaped = true;
    waitStatus = status;
    peakKiB = usage.ru_maxrss;
  }
};

namespace {

// What the child does, made before it starts.
struct Plan {
  std::vector<std::string> argvTexts;
  std::vector<std::string> envTexts;
  std::vector<char*> argv;
  std::vector<char*> envp;         // none: the environment as it is at the exec, after beforeExec
  int standard[3] = {-1, -1, -1};  // the descriptor each standard one is made from; -1: closed
  std::vector<int> opened;         // made for the child, closed in the test after the start
  std::vector<int> handedOver;
  std::string directory;
  char* const* environment() const { return envp.empty() ? environ : envp.data(); }
};

// The descriptor a stream is made from, -2 when it cannot be made.
int sourceOf(const Stream& stream, int which, Plan& plan, int caughtEnds[2]) {
  int made = -1;
  switch (stream.kind) {
    case Stream::Kind::nullDevice:
      made = ::open("/dev/null", (which == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      break;
    case Stream::Kind::file:
    case Stream::Kind::appended:
      made = ::open(
          stream.path.c_str(),
          O_WRONLY | O_CREAT | O_CLOEXEC | (stream.kind == Stream::Kind::appended ? O_APPEND : O_TRUNC),
          0644);
      break;
    case Stream::Kind::caught: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) return -2;
      caughtEnds[which - 1] = ends[0];
      made = ends[1];
      break;
    }
    case Stream::Kind::given: return static_cast<int>(stream.given);
    case Stream::Kind::closed: return -1;
    case Stream::Kind::likeOutput: return plan.standard[1];
  }
  if (made < 0) return -2;
  plan.opened.push_back(made);
  return made;
}

// Ends the child before its exec, telling the test why through `report`.
[[noreturn]] void failBeforeExec(int report) {
  const int error = errno;
  static_cast<void>(::write(report, &error, sizeof error));
  ::_exit(127);
}

// In the child, between fork and exec: only calls that are safe there.
// `report`, closed by the exec, tells the test of a failure before it.
[[noreturn]] void becomeChild(const Plan& plan, const ChildOptions& options, int report) {
  // Above every descriptor the child is given, so that none lands on it.
  report = ::fcntl(report, F_DUPFD_CLOEXEC, static_cast<int>(3 + plan.handedOver.size()));
  if (options.session) {
    ::setsid();
  } else {
    ::setpgid(0, 0);
  }
  for (int fd = 0; fd < 3; ++fd) {
    if (plan.standard[fd] < 0) {
      ::close(fd);
    } else if (plan.standard[fd] == fd) {
      ::fcntl(fd, F_SETFD, 0);
    } else {
      ::dup2(plan.standard[fd], fd);
    }
  }
  for (std::size_t i = 0; i < plan.handedOver.size(); ++i)
    ::dup2(plan.handedOver[i], static_cast<int>(3 + i));
  ::close_range(static_cast<unsigned>(3 + plan.handedOver.size()), static_cast<unsigned>(report - 1), 0);
  ::close_range(static_cast<unsigned>(report + 1), ~0U, 0);
  if (options.session) {
    for (int fd = 0; fd < 3; ++fd) {
      if (::isatty(fd) && ::ioctl(fd, TIOCSCTTY, 0) == 0) break;
    }
  }
  if (!plan.directory.empty() && ::chdir(plan.directory.c_str()) != 0) failBeforeExec(report);
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  if (options.ignoreHangup) ::signal(SIGHUP, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (options.backgroundJob) {
    // The stand-in for the shell: the job in a group of its own, in the
    // background; a job that stops is waited for still, as a shell leaves
    // it stopped.  The job's exec tells the test it has started.
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::execve(plan.argv[0], plan.argv.data(), plan.environment());
      failBeforeExec(report);
    }
    ::close(report);
    ::setpgid(job, job);
    int status = 0;
    while (::waitpid(job, &status, 0) < 0) {
      if (errno != EINTR) ::_exit(127);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  if (options.beforeExec != nullptr) options.beforeExec();
  if (options.traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  ::execve(plan.argv[0], plan.argv.data(), plan.environment());
  failBeforeExec(report);
}

// Forked, the child has execed once `report` ends without a word.
pid_t forkChild(const Plan& plan, const ChildOptions& options) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    becomeChild(plan, options, report[1]);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (child > 0 && got != 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return child;
}

pid_t spawn(const Plan& plan) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd < 3; ++fd) {
    if (plan.standard[fd] < 0) {
      ::posix_spawn_file_actions_addclose(&actions, fd);
    } else {
      ::posix_spawn_file_actions_adddup2(&actions, plan.standard[fd], fd);
    }
  }
  for (std::size_t i = 0; i < plan.handedOver.size(); ++i)
    ::posix_spawn_file_actions_adddup2(&actions, plan.handedOver[i], static_cast<int>(3 + i));
  ::posix_spawn_file_actions_addclosefrom_np(&actions, static_cast<int>(3 + plan.handedOver.size()));
  if (!plan.directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, plan.directory.c_str());
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t child = -1;
  if (::posix_spawn(&child, plan.argv[0], &actions, &attributes, plan.argv.data(), plan.environment()) != 0)
    child = -1;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return child;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) : state_(std::make_unique<State>()) {
  if (options.command.empty()) return;
  Plan plan;
  plan.argvTexts = options.command;
  if (plan.argvTexts[0].find('/') == std::string::npos) {
    const std::string found = programInPath(plan.argvTexts[0]);
    if (!found.empty()) plan.argvTexts[0] = found;
  }
  plan.argv = pointersTo(plan.argvTexts);
  if (!options.unset.empty() || !options.environment.empty()) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!unsetBy(*entry, options.unset)) plan.envTexts.emplace_back(*entry);
    }
    plan.envTexts.insert(plan.envTexts.end(), options.environment.begin(), options.environment.end());
    plan.envp = pointersTo(plan.envTexts);
  }
  plan.directory = options.directory.string();
  for (const NativeHandle handle : options.handedOver) plan.handedOver.push_back(static_cast<int>(handle));
  const Stream* streams[3] = {&options.input, &options.output, &options.errors};
  bool made = true;
  for (int fd = 0; fd < 3 && made; ++fd) {
    plan.standard[fd] = sourceOf(*streams[fd], fd, plan, state_->caught);
    made = plan.standard[fd] != -2;
  }
  if (made) {
    const bool needsFork = options.session || options.ignoreHangup || options.backgroundJob ||
                           options.traced || options.beforeExec != nullptr;
    state_->pid = needsFork ? forkChild(plan, options) : spawn(plan);
  }
  for (int& opened : plan.opened) closeIfOpen(opened);
  if (state_->pid <= 0) {
    state_->pid = -1;
    return;
  }
  state_->endEvent = static_cast<int>(::syscall(SYS_pidfd_open, state_->pid, 0));
}

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}
ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::started() const { return state_ && state_->pid > 0; }
NativeHandle ChildProcess::id() const { return state_ ? state_->pid : -1; }
bool ChildProcess::running() {
  if (state_->pid <= 0) return false;
  if (!state_->reaped) state_->reap(WNOHANG);
  return !state_->reaped;
}
NativeHandle ChildProcess::endEvent() const { return state_ ? state_->endEvent : -1; }
NativeHandle ChildProcess::outputPipe() const { return state_ ? state_->caught[0] : -1; }

void ChildProcess::endedAs(int waitStatus, long peakKiB) {
  state_->reaped = true;
  state_->waitStatus = waitStatus;
  state_->peakKiB = peakKiB;
}

NativeHandle ChildProcess::release() {
  const NativeHandle pid = state_->pid;
  state_->reaped = true;  // by the caller
  return pid;
}

ChildEnd ChildProcess::finish(std::chrono::seconds bound) {
  ChildEnd end;
  State& s = *state_;
  if (s.pid <= 0) return end;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string* texts[2] = {&end.output, &end.errors};
  bool hung = false;
  for (;;) {
    pollfd waits[3] = {
        {s.caught[0], POLLIN, 0}, {s.caught[1], POLLIN, 0}, {s.reaped ? -1 : s.endEvent, POLLIN, 0}};
    // Without a pidfd the end is waited for once the pipes have ended.
    if (waits[0].fd < 0 && waits[1].fd < 0 && (s.reaped || s.endEvent < 0)) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      hung = true;
      break;
    }
    const int ready = ::poll(waits, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t count = ::read(waits[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        closeIfOpen(s.caught[i]);
      }
    }
    if (ready > 0 && waits[2].fd >= 0 && waits[2].revents != 0) s.reap(WNOHANG);
  }
  if (hung && !s.reaped) {
    ::kill(-s.pid, SIGKILL);
    ::kill(s.pid, SIGKILL);
    s.reap(0);
    closeIfOpen(s.caught[0]);
    closeIfOpen(s.caught[1]);
    return end;
  }
  if (!s.reaped) s.reap(0);
  closeIfOpen(s.caught[0]);
  closeIfOpen(s.caught[1]);
  end.ended = !hung;
  end.status = WIFEXITED(s.waitStatus) ? WEXITSTATUS(s.waitStatus) : -1;
  end.signal = WIFSIGNALED(s.waitStatus) ? WTERMSIG(s.waitStatus) : 0;
  end.peakKiB = s.peakKiB;
  return end;
}

std::vector<ChildEnd> runAll(const std::vector<ChildOptions>& children, std::size_t atOnce) {
  std::vector<ChildEnd> ends(children.size());
  std::vector<std::pair<std::size_t, ChildProcess>> running;
  std::size_t next = 0;
  while (next < children.size() || !running.empty()) {
    while (next < children.size() && running.size() < std::max<std::size_t>(atOnce, 1)) {
      running.emplace_back(next, ChildProcess(children[next]));
      ++next;
    }
    // One that has no end event (it did not start) is finished at once.
    std::vector<pollfd> waits;
    for (const auto& [index, child] : running)
      waits.push_back({static_cast<int>(child.endEvent()), POLLIN, 0});
    const bool waitable =
        std::all_of(waits.begin(), waits.end(), [](const pollfd& wait) { return wait.fd >= 0; });
    if (waitable && ::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t k = running.size(); k-- > 0;) {
      if (waits[k].fd >= 0 && waits[k].revents == 0) continue;
      ends[running[k].first] = running[k].second.finish();
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  return ends;
}
