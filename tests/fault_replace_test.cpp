// The bulletin is replaced in one step: whatever stops a run, and however
// many runs write one bulletin at once, every reader and every later run
// finds the old bulletin or the new one, whole, and no file of a run's own is
// left in any directory.  What the one step keeps of the old file (its mode,
// owner and group, a symbolic link, a second hard link), and where it writes
// in place instead, is here too.  docs/fault-matrix.md lists which test shows
// which case ("Replacing the bulletin").
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "fault_helper.h"
#include "run_helper.h"
#include "strace_log.h"

namespace {

const std::set<std::string> kBoardFiles = {"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"};

// The example board with an old bulletin of 1,024 bytes.
fs::path exampleBoard(const fs::path& where) {
  fs::create_directories(where);
  writeFile(where / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(where / "USERS.DAT", exampleUsers());
  writeFile(where / "EDIT.BBS", oldBulletin());
  return where;
}

// What a run left in a directory, less the hidden files of a run of its own,
// which the next run removes.
std::set<std::string> withoutRunFiles(std::set<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return name.starts_with(".zelvik-"); });
  return names;
}

// zelvik in `board`, its output and errors in files beside the board's
// directory.
ChildOptions zelvikIn(const fs::path& board) {
  ChildOptions run = zelvikRun(board, {});
  run.output = toFile(board.string() + ".out");
  run.errors = toFile(board.string() + ".err");
  return run;
}

// --- A run stopped at any system call -----------------------------------------

struct Call {
  std::string name;
  int nth = 0;       // the how-manyth call of that name in the run
  std::string line;  // as strace showed it
};

// The calls of a run from the log of `strace -f`, from the exec of the
// program on: each line starts with the process number, padded with blanks,
// then the call.
std::vector<Call> callsAfterExec(const std::string& log) {
  std::vector<Call> calls;
  bool execed = false;
  for (const TracedCall& call : tracedCalls(log)) {
    if (execed) calls.push_back({call.name, call.nth, call.line});
    execed = execed || call.name == "execve";
  }
  return calls;
}

ChildOptions underStrace(const fs::path& board, const std::vector<std::string>& options) {
  ChildOptions run = zelvikIn(board);
  std::vector<std::string> front = {strace(), "-f", "-qq", "-o", board.string() + ".log"};
  front.insert(front.end(), options.begin(), options.end());
  front.emplace_back("--");
  run.command.insert(run.command.begin(), front.begin(), front.end());
  return run;
}

struct StopCase {
  const char* signalName;  // as strace names it
  int signal;
};

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

// One run per system call of a complete run, each sent the signal at that
// call by strace.  SIGKILL ends the run as the call is entered, before it is
// made; the others, at their default action, as it returns, after it is made:
// between them every moment between two calls is met.
TEST_P(StoppedRun, LeavesTheOldBulletinOrTheNewOneAndTheNextRunLeavesNothingOfIt) {
#ifdef ZELVIK_SANITIZED
  // Under load the sanitizers' runtime makes a varying number of calls of its
  // own, so that a call of the run does not keep its number from the counted
  // run to the stopped one.
  GTEST_SKIP() << "the sanitizers' own calls shift the calls' numbers";
#endif
  const StopCase& c = GetParam();
  REQUIRE_STRACE();
  RunDirectory dir;

  // A run reads the system's table of mounts, whose length, and so the
  // number of reads a run makes of it, changes while other programs mount
  // and unmount (other tests, a container starting up).  Where the calls
  // shifted so between the counted run and the stopped ones, a stopped run
  // never meets its signal: the runs are counted and stopped again, in
  // directories of their own, three times at most.
  std::vector<Call> calls;
  std::vector<ChildOptions> stopped;
  std::vector<ChildOptions> next;
  std::vector<ChildEnd> stoppedEnds;
  const auto signalCame = [&](std::size_t i) {
    return stoppedEnds[i].signal == c.signal ||
           readFile(stopped[i].directory.string() + ".log")
                   .find(std::string("--- SIG") + c.signalName + " ") != std::string::npos;
  };
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const fs::path top = dir / ("attempt-" + std::to_string(attempt));
    const fs::path counted = exampleBoard(top / "counted");
    ASSERT_EQ(runChild(underStrace(counted, {})).status, 0) << readFile(counted.string() + ".err");
    ASSERT_TRUE(fault::holds(readFile(counted / "EDIT.BBS"), exampleBulletin()));
    calls = callsAfterExec(readFile(counted.string() + ".log"));
    // A signal at its default action is acted on as a call returns, and
    // exit_group does not return.
    if (c.signal != SIGKILL) std::erase_if(calls, [](const Call& call) { return call.name == "exit_group"; });
    ASSERT_GE(calls.size(), 10u) << "too few calls in the log of the counted run";

    stopped.clear();
    next.clear();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const fs::path board = exampleBoard(top / ("run-" + std::to_string(i)));
      const std::string injection =
          calls[i].name + ":signal=" + c.signalName + ":when=" + std::to_string(calls[i].nth);
      stopped.push_back(underStrace(board, {"-e", "trace=" + calls[i].name, "-e", "inject=" + injection}));
      next.push_back(zelvikIn(board));
    }
    stoppedEnds = runAll(stopped, std::thread::hardware_concurrency());
    bool allCame = true;
    for (std::size_t i = 0; i < calls.size(); ++i) allCame = allCame && signalCame(i);
    if (allCame) break;
  }

  int old = 0;
  int replaced = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const fs::path& board = stopped[i].directory;
    const std::string what = std::string("SIG") + c.signalName + " at " + calls[i].name + " #" +
                             std::to_string(calls[i].nth) + ": " + calls[i].line;
    EXPECT_TRUE(signalCame(i)) << what << ": the signal never came (status " << stoppedEnds[i].status
                               << ", signal " << stoppedEnds[i].signal << ")";
    const std::string bulletin = readFile(board / "EDIT.BBS");
    if (bulletin == oldBulletin()) {
      ++old;
    } else if (bulletin == exampleBulletin()) {
      ++replaced;
    } else {
      ADD_FAILURE() << what << ": the bulletin is neither the old one nor the new one but " << bulletin.size()
                    << " bytes";
    }
    EXPECT_TRUE(fault::holds(readFile(board / "USERS.DAT"), exampleUsers())) << what;
    // A signal the run can catch takes its new file with it; only SIGKILL
    // leaves one, for the next run.
    if (c.signal == SIGKILL) {
      EXPECT_EQ(withoutRunFiles(fault::entriesOf(board)), kBoardFiles) << what;
    } else {
      EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << what << ": the new file was left";
    }
  }
  EXPECT_GT(old, 0) << "no stopped run left the old bulletin";
  EXPECT_GT(replaced, 0) << "no stopped run left the new bulletin";

  const std::vector<ChildEnd> nextEnds = runAll(next, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const fs::path& board = next[i].directory;
    const std::string what = std::string("after SIG") + c.signalName + " at " + calls[i].name + " #" +
                             std::to_string(calls[i].nth);
    EXPECT_EQ(nextEnds[i].status, 0) << what;
    EXPECT_EQ(readFile(next[i].output.path), bannerText()) << what;
    EXPECT_EQ(readFile(next[i].errors.path), "") << what;
    EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin())) << what;
    EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedRun,
                         ::testing::Values(StopCase{"KILL", SIGKILL}, StopCase{"TERM", SIGTERM},
                                           StopCase{"HUP", SIGHUP}),
                         [](const auto& signal) { return std::string(signal.param.signalName); });

// --- Runs at once -----------------------------------------------------------------

// Two boards whose line 3 names one bulletin by its full name, started
// together again and again: each pair leaves the whole bulletin of one of
// them.  A few such pairs of boards, each pair with a bulletin of its own,
// run side by side, since two runs meet within a write only now and then.
TEST(RunsAtOnce, TwoBoardsWritingOneBulletinLeaveOneBoardsBulletinWhole) {
  constexpr std::size_t kSideBySide = 3;
  constexpr int kPairs = 300;
  RunDirectory dir;
  // As many records as the example board, so that both runs come to the
  // bulletin at about the same moment, but other counts.
  std::vector<std::int16_t> otherCounts;
  for (int i = 0; i < 100; ++i)
    otherCounts.push_back(static_cast<std::int16_t>(i % 5 == 0 ? 0 : i % 5 < 3 ? 1 : 2));
  const std::string users[2] = {exampleUsers(), userFile(otherCounts)};
  struct Group {
    fs::path bulletin;
    ChildOptions runs[2];
  };
  std::vector<Group> groups(kSideBySide);
  std::string bulletins[2];
  for (std::size_t g = 0; g < kSideBySide; ++g) {
    const fs::path gen = dir / ("gen-" + std::to_string(g));
    fs::create_directory(gen);
    groups[g].bulletin = gen / "EDIT.BBS";
    for (int board = 0; board < 2; ++board) {
      const fs::path where = dir / ((board == 0 ? "a-" : "b-") + std::to_string(g));
      fs::create_directory(where);
      writeFile(where / "ZELVIK.CFG", config("", (gen / "EDIT").string()));
      writeFile(where / "USERS.DAT", users[board]);
      groups[g].runs[board] = zelvikIn(where);
      // Each board's own bulletin, from a run alone.
      ASSERT_EQ(runChild(groups[g].runs[board]).status, 0);
      if (g == 0) bulletins[board] = readFile(groups[g].bulletin);
      ASSERT_TRUE(fault::holds(readFile(groups[g].bulletin), bulletins[board]));
    }
  }
  ASSERT_NE(bulletins[0], bulletins[1]);

  int failedRuns = 0;
  int mixed = 0;
  int leftovers = 0;
  std::string first;
  for (int pair = 1; pair <= kPairs; ++pair) {
    std::vector<ChildProcess> started;
    for (const Group& group : groups) {
      for (const ChildOptions& run : group.runs) started.emplace_back(run);
    }
    std::vector<int> statuses;
    for (ChildProcess& child : started) statuses.push_back(child.finish().status);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::string at = "pair " + std::to_string(pair) + " of gen-" + std::to_string(g) + ": ";
      for (int board = 0; board < 2; ++board) {
        if (statuses[2 * g + static_cast<std::size_t>(board)] != 0 ||
            readFile(groups[g].runs[board].output.path) != bannerText()) {
          ++failedRuns;
          if (first.empty()) first = at + readFile(groups[g].runs[board].output.path);
        }
      }
      const std::string now = readFile(groups[g].bulletin);
      if (now != bulletins[0] && now != bulletins[1]) {
        ++mixed;
        if (first.empty()) first = at + "a bulletin of neither board";
      }
      if (fault::entriesOf(groups[g].bulletin.parent_path()) != std::set<std::string>{"EDIT.BBS"})
        ++leftovers;
    }
  }
  EXPECT_EQ(failedRuns, 0) << first;
  EXPECT_EQ(mixed, 0) << "pairs whose bulletin is neither board's; " << first;
  EXPECT_EQ(leftovers, 0) << "pairs after which the bulletin's directory held more than the bulletin";
}

// Whether the stopped child is entering a call that gives a file a name it
// is then known by, the last step of a replacement, or the lock of the new
// file, where a run waits for another run's replacement to end; either
// comes after the run has looked for the old bulletin.
bool entersTheNamingCallOrTheLock(pid_t child) {
  __ptrace_syscall_info info{};
  if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) return false;
  if (info.op != PTRACE_SYSCALL_INFO_ENTRY) return false;
  switch (info.entry.nr) {
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_link:
    case SYS_linkat:
    case SYS_flock: return true;
    default: return false;
  }
}

// The commands, traced; each one that comes to the call that names its
// bulletin, or to the lock it may wait on, waits there until every other
// has come to one too or has ended.  So no run puts its bulletin in place
// before every run has looked for the old one: two runs as much at once as
// two runs can be.
std::vector<ChildEnd> runHeldBeforeNaming(const std::vector<ChildOptions>& commands) {
  struct Traced {
    std::size_t index;
    bool started = false;
    bool held = false;
  };
  std::vector<ChildProcess> children;
  std::map<pid_t, Traced> running;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    ChildOptions traced = commands[i];
    traced.traced = true;
    children.emplace_back(traced);
    running[static_cast<pid_t>(children.back().id())] = {i};
  }
  bool released = false;
  const auto resume = [&released](pid_t child, int signal) {
    ::ptrace(released ? PTRACE_CONT : PTRACE_SYSCALL, child, nullptr,
             reinterpret_cast<void*>(static_cast<long>(signal)));
  };
  while (!running.empty()) {
    int status = 0;
    const pid_t child = ::waitpid(-1, &status, __WALL);
    if (child < 0) break;
    const auto found = running.find(child);
    if (found == running.end()) continue;
    Traced& traced = found->second;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      children[traced.index].endedAs(status, 0);
      running.erase(found);
    } else if (!traced.started) {
      // The stop at the exec.
      traced.started = true;
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
      resume(child, 0);
    } else if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      if (!released && entersTheNamingCallOrTheLock(child)) {
        traced.held = true;
      } else {
        resume(child, 0);
      }
    } else {
      resume(child, WSTOPSIG(status));  // a signal for the program: passed on
    }
    if (!released && !running.empty() &&
        std::all_of(running.begin(), running.end(), [](const auto& entry) { return entry.second.held; })) {
      released = true;
      for (auto& [held, state] : running) {
        state.held = false;
        resume(held, 0);
      }
    }
  }
  std::vector<ChildEnd> ends;
  for (ChildProcess& child : children) ends.push_back(child.finish());
  return ends;
}

// Under the sysop's umask 0222 a new bulletin is read-only, and a run that
// finds a read-only bulletin stops; two first runs at once still both
// complete, since neither found a bulletin when it looked.
TEST(RunsAtOnce, TwoFirstRunsUnderAReadOnlyUmaskBothComplete) {
  RunDirectory dir;
  const fs::path board = dir / "board";
  fs::create_directory(board);
  writeFile(board / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(board / "USERS.DAT", exampleUsers());
  std::vector<ChildOptions> runs;
  for (const char* name : {"first", "second"}) {
    ChildOptions run = zelvikRun(board, {{}, fault::readOnlyUmask});
    run.output = toFile(dir / (std::string(name) + ".out"));
    run.errors = toFile(dir / (std::string(name) + ".err"));
    runs.push_back(run);
  }
  for (int pair = 1; pair <= 10; ++pair) {
    fs::remove(board / "EDIT.BBS");
    const std::vector<ChildEnd> ends = runHeldBeforeNaming(runs);
    for (std::size_t run = 0; run < runs.size(); ++run) {
      EXPECT_EQ(ends[run].status, 0) << "pair " << pair << ", run " << run;
      EXPECT_EQ(readFile(runs[run].output.path), bannerText()) << "pair " << pair << ", run " << run;
      EXPECT_EQ(readFile(runs[run].errors.path), "") << "pair " << pair << ", run " << run;
    }
    EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin())) << "pair " << pair;
    EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << "pair " << pair;
  }
}

// --- What the new bulletin keeps of the old ----------------------------------------

// The sysop's umask takes away every bit the old bulletins below have for
// the group and others, so that only the old file can give them back.
void closedUmask() { ::umask(0077); }

struct KeptCase {
  const char* what;
  mode_t mode;
  uid_t owner;
  gid_t group;
};

class KeptAttributes : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptAttributes, TheNewBulletinHasTheOldOnesModeOwnerAndGroup) {
  const KeptCase& c = GetParam();
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root to give the old bulletin another owner or group";
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  ASSERT_EQ(::chown((board / "EDIT.BBS").c_str(), c.owner, c.group), 0);
  ASSERT_EQ(::chmod((board / "EDIT.BBS").c_str(), c.mode), 0);
  const RunResult run = runZelvik(board, {{}, closedUmask});
  EXPECT_EQ(run.output, bannerText()) << c.what;
  EXPECT_EQ(run.errors, "") << c.what;
  EXPECT_EQ(run.status, 0) << c.what;
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin())) << c.what;
  const struct stat after = fault::statOf(board / "EDIT.BBS");
  EXPECT_EQ(after.st_mode & 07777, c.mode) << c.what;
  EXPECT_EQ(after.st_uid, c.owner) << c.what;
  EXPECT_EQ(after.st_gid, c.group) << c.what;
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles) << c.what;
}

const KeptCase kKeptCases[] = {
    {"mode 0640, the group nogroup", 0640, 0, fault::kNobody},
    {"mode 0604, the group nogroup", 0604, 0, fault::kNobody},
    {"mode 0640, owner nobody and group nogroup", 0640, fault::kNobody, fault::kNobody},
};

INSTANTIATE_TEST_SUITE_P(Runs, KeptAttributes, ::testing::ValuesIn(kKeptCases));

// The names each watched directory received (created or moved in) while the
// watch was kept.
class ArrivalWatch {
 public:
  explicit ArrivalWatch(const std::vector<fs::path>& directories)
      : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& directory : directories) {
      watches_.push_back(::inotify_add_watch(watch_, directory.c_str(), IN_CREATE | IN_MOVED_TO));
    }
  }
  ~ArrivalWatch() { ::close(watch_); }
  ArrivalWatch(const ArrivalWatch&) = delete;
  ArrivalWatch& operator=(const ArrivalWatch&) = delete;

  bool watching() const {
    return watch_ >= 0 && std::all_of(watches_.begin(), watches_.end(), [](int w) { return w >= 0; });
  }

  // For each directory, in order.
  std::vector<std::vector<std::string>> arrived() const {
    std::vector<std::vector<std::string>> names(watches_.size());
    alignas(inotify_event) char buffer[65536];
    for (ssize_t count; (count = ::read(watch_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const auto which = std::find(watches_.begin(), watches_.end(), event->wd);
        if (which != watches_.end() && event->len > 0) {
          names[static_cast<std::size_t>(which - watches_.begin())].emplace_back(event->name);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  int watch_;
  std::vector<int> watches_;
};

// The link stays the sysop's link; the file it leads to is replaced, from a
// new file in that file's own directory.
TEST(Replacement, OfABulletinThatIsASymbolicLinkReplacesTheFileItLeadsTo) {
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  fs::create_directory(board / "sub");
  fs::rename(board / "EDIT.BBS", board / "sub" / "REAL.BBS");
  fs::create_symlink("sub/REAL.BBS", board / "EDIT.BBS");
  struct stat link {};
  ASSERT_EQ(::lstat((board / "EDIT.BBS").c_str(), &link), 0);
  const ArrivalWatch watch({board, board / "sub"});
  ASSERT_TRUE(watch.watching());

  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  struct stat linkAfter {};
  ASSERT_EQ(::lstat((board / "EDIT.BBS").c_str(), &linkAfter), 0);
  EXPECT_TRUE(S_ISLNK(linkAfter.st_mode)) << "EDIT.BBS is no longer a link";
  EXPECT_EQ(linkAfter.st_ino, link.st_ino) << "EDIT.BBS is another link now";
  EXPECT_EQ(fs::read_symlink(board / "EDIT.BBS"), "sub/REAL.BBS");
  EXPECT_TRUE(fault::holds(readFile(board / "sub" / "REAL.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::entriesOf(board), (std::set<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG", "sub"}));
  EXPECT_EQ(fault::entriesOf(board / "sub"), std::set<std::string>{"REAL.BBS"});
  const auto arrived = watch.arrived();
  EXPECT_TRUE(arrived[0].empty()) << "a file was made in the link's directory: " << arrived[0].front();
  EXPECT_NE(std::find(arrived[1].begin(), arrived[1].end(), "REAL.BBS"), arrived[1].end())
      << "REAL.BBS was not put in place by a rename in sub/";
}

// The replacement gives this name the new bulletin; another name of the old
// file keeps the old one, whole.
TEST(Replacement, OfABulletinWithASecondHardLinkLeavesTheOtherNameTheOldBulletin) {
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  fs::create_hard_link(board / "EDIT.BBS", board / "OTHER.BBS");
  const RunResult run = runZelvik(board);
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_TRUE(fault::holds(readFile(board / "OTHER.BBS"), oldBulletin()));
  EXPECT_EQ(fault::entriesOf(board),
            (std::set<std::string>{"EDIT.BBS", "OTHER.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

// --- Where one step cannot be had: written in place ---------------------------------

RunOptions asTheBoardsUser() { return fault::runningAsRoot() ? fault::asNobody() : RunOptions{}; }

// A directory the run may not write in holding a bulletin it may write: no
// new file can be made beside it, so the bulletin is written where it is.
TEST(InPlace, ABulletinInADirectoryClosedToNewFilesIsWrittenWhereItIs) {
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((board / "EDIT.BBS").c_str(), 0666);
  ::chmod(board.c_str(), 0555);
  const ino_t before = fault::statOf(board / "EDIT.BBS").st_ino;
  const RunResult run = runZelvik(board, asTheBoardsUser());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  EXPECT_EQ(fault::statOf(board / "EDIT.BBS").st_ino, before) << "not the same file";
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

// A new file would be the run's user's; the owner of the old one cannot be
// given back by a run that is not root, so it is written in place.
TEST(InPlace, ABulletinOfAnotherUserThatTheRunMayWriteIsWrittenWhereItIs) {
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, to run as another user";
  RunDirectory dir;
  const fs::path board = exampleBoard(dir / "board");
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(::chown(board.c_str(), fault::kNobody, fault::kNobody), 0);
  ::chmod((board / "EDIT.BBS").c_str(), 0666);
  const struct stat before = fault::statOf(board / "EDIT.BBS");
  const RunResult run = runZelvik(board, fault::asNobody());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(fault::holds(readFile(board / "EDIT.BBS"), exampleBulletin()));
  const struct stat after = fault::statOf(board / "EDIT.BBS");
  EXPECT_EQ(after.st_ino, before.st_ino) << "not the same file";
  EXPECT_EQ(after.st_uid, 0u) << "the owner changed";
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(fault::entriesOf(board), kBoardFiles);
}

}  // namespace
