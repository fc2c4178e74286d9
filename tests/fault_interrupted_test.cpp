// Every system call a run makes on its files and the console, interrupted
// once: strace makes that one call fail with EINTR, as a signal arriving
// during it would (a call on a network mount, a terminal, a FUSE file
// system).  The run must come out exactly as an undisturbed one: the same
// status, the same bytes on standard output and error, the same files.
//
// The calls are taken from a trace of an undisturbed run: those on the
// board's files and directories, on standard input, output and error, and
// getcwd.  The dynamic loader's calls before main, on the libraries, are
// not the program's and are left out.  A close that fails with EINTR has
// closed its descriptor on Linux (strace leaves it open instead), so it is
// the run that must not fail, not the call that must be repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <thread>

#include "hostile_helper.h"
#include "run_helper.h"

namespace {

using hostile::HostileRun;
using hostile::Launch;

// One board, as the sysop leaves it before the run.
struct Board {
  const char* what;
  void (*make)(const fs::path&);
  std::vector<std::string> inputs;  // the files the run must leave as they were
};

const Board kBoards[] = {
    {"a complete run that replaces the bulletin",
     [](const fs::path& d) {
       writeFile(d / "ZELVIK.CFG", config("", "EDIT"));
       writeFile(d / "USERS.DAT", userFile({0, 1, 2, 2}));
       writeFile(d / "EDIT.BBS", oldBulletin());
     },
     {"ZELVIK.CFG", "USERS.DAT"}},
    {"a complete run that makes the bulletin in another directory",
     [](const fs::path& d) {
       fs::create_directory(d / "data");
       fs::create_directory(d / "gen");
       writeFile(d / "ZELVIK.CFG", config("data/", "gen/EDIT"));
       writeFile(d / "data" / "USERS.DAT", userFile({2, 0, 1}));
     },
     {"ZELVIK.CFG", "data/USERS.DAT"}},
    {"a failed run that makes the missing user file and writes its detail line",
     [](const fs::path& d) { writeFile(d / "ZELVIK.CFG", config("", "EDIT")); },
     {"ZELVIK.CFG"}},
};

// What a run leaves: its status, its output and every entry of its
// directory, and whether the inputs kept their stamps.
struct Outcome {
  int status = -1;
  std::string output;
  std::string errors;
  std::map<std::string, std::string> entries;  // bytes, "<directory>" or "-> target"
  bool inputsKept = false;
  bool operator==(const Outcome& other) const = default;
};

std::map<std::string, std::string> entriesOf(const fs::path& directory) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = fs::relative(entry.path(), directory).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "<directory>";
    } else {
      entries[name] = readFile(entry.path());
    }
  }
  return entries;
}

std::vector<Stamp> stampsOf(const fs::path& directory, const Board& board) {
  std::vector<Stamp> stamps;
  for (const std::string& input : board.inputs) stamps.push_back(stampOf(directory / input));
  return stamps;
}

// The board made in `directory`; the stamps of its inputs.
std::vector<Stamp> prepare(const fs::path& directory, const Board& board) {
  fs::create_directories(directory);
  board.make(directory);
  for (const std::string& input : board.inputs) backdate(directory / input);
  return stampsOf(directory, board);
}

// The run's directory in its lines is written DIR, so that runs in two
// directories compare.
Outcome outcomeOf(const HostileRun& run, const fs::path& directory, const Board& board,
                  const std::vector<Stamp>& before) {
  std::string errors = run.errors;
  const std::string where = fs::canonical(directory).string();
  for (std::size_t found; (found = errors.find(where)) != std::string::npos;)
    errors.replace(found, where.size(), "DIR");
  return {run.status, run.output, errors, entriesOf(directory), stampsOf(directory, board) == before};
}

// Line ends shown as escapes, so that a report stays one line.
std::string escaped(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string describe(const Outcome& o) {
  std::string text = "status " + std::to_string(o.status) + ", output \"" + escaped(o.output) +
                     "\", errors \"" + escaped(o.errors) + "\", inputs " +
                     (o.inputsKept ? "kept" : "changed") + ", entries:";
  for (const auto& [name, bytes] : o.entries) text += " " + name + " (" + std::to_string(bytes.size()) + ")";
  return text;
}

// One call of a trace: its name, which call of that name it is, what it
// works on, and whether strace made it fail.
struct Call {
  std::string name;
  int number = 0;  // 1 for the first call of that name in the run
  std::string target;
  bool injected = false;
};

// The next argument as strace writes it: a quoted string, or anything up
// to the next comma or parenthesis, with a descriptor's <path>.
std::string argumentAt(const std::string& text, std::size_t& at) {
  const std::size_t start = at;
  if (at < text.size() && text[at] == '"') {
    for (++at; at < text.size() && text[at] != '"'; ++at) {
      if (text[at] == '\\') ++at;
    }
    ++at;
  } else {
    for (; at < text.size() && text[at] != ',' && text[at] != ')'; ++at) {
      if (text[at] == '<') at = std::min(text.find('>', at), text.size() - 1);
    }
  }
  std::string argument = text.substr(start, std::min(at, text.size()) - start);
  if (text.compare(at, 2, ", ") == 0) at += 2;
  return argument;
}

bool inside(const std::string& path, const std::string& directory) {
  return path == directory || path.rfind(directory + "/", 0) == 0;
}

// The calls whose first argument is a file's name (the *at calls name it
// after AT_FDCWD).
const std::set<std::string> kNamedByPath = {
    "open",  "creat", "stat",   "lstat",    "access", "readlink", "rename", "unlink", "mkdir",  "rmdir",
    "chmod", "chown", "lchown", "truncate", "link",   "symlink",  "utime",  "utimes", "statfs", "chdir"};

// What the call works on, with the run's directory written DIR so that
// calls of runs in other directories compare; empty when the call is not
// the program's own.
std::string targetOf(const std::string& name, const std::string& arguments, const std::string& directory) {
  if (name == "getcwd") return "the current directory";
  std::size_t at = 0;
  const std::string first = argumentAt(arguments, at);
  std::string target;
  const std::size_t digits = std::min(first.find_first_not_of("0123456789"), first.size());
  if (digits > 0 && first.compare(digits, 1, "<") == 0 && first.back() == '>') {
    // A descriptor, with the path -y gives it.
    if (std::stoi(first.substr(0, digits)) <= 2) return first.substr(0, digits) + "<standard>";
    if (!inside(first.substr(digits + 1, first.size() - digits - 2), directory)) return "";
    target = first;
  } else if (first.rfind("AT_FDCWD", 0) == 0 || (first.rfind('"', 0) == 0 && kNamedByPath.count(name) == 1)) {
    const std::string quoted = first.front() == '"' ? first : argumentAt(arguments, at);
    if (quoted.size() < 2 || quoted.front() != '"') return "";
    const std::string path = quoted.substr(1, quoted.size() - 2);
    if (path.rfind('/', 0) == 0 && !inside(path, directory)) return "";
    target = quoted;
  } else {
    return "";
  }
  for (std::size_t found; (found = target.find(directory)) != std::string::npos;) {
    target.replace(found, directory.size(), "DIR");
  }
  // The bulletin's temporary file has a name of its own in every run.
  const std::string temporary = ".zelvik-";
  for (std::size_t found = target.find(temporary); found != std::string::npos;
       found = target.find(temporary, found + 1)) {
    const std::size_t from = found + temporary.size();
    const std::size_t end = std::min(target.find_first_of("\"/>", from), target.size());
    target.replace(from, end - from, "*");
  }
  return target;
}

// The program's own calls in a trace written by strace -f -y.
std::vector<Call> ownCalls(const std::string& trace, const std::string& directory) {
  std::vector<Call> calls;
  for (const TracedCall& call : tracedCalls(trace)) {
    const std::string target = targetOf(call.name, call.arguments, directory);
    if (!target.empty()) calls.push_back({call.name, call.nth, target, call.injected});
  }
  return calls;
}

std::string describe(const Call& call) {
  return call.name + " #" + std::to_string(call.number) + " on " + call.target;
}

std::vector<std::string> straceInFront(const fs::path& trace, const std::vector<std::string>& more) {
  std::vector<std::string> command{strace(), "-f", "-y", "--quiet=all", "-o", trace.string()};
  command.insert(command.end(), more.begin(), more.end());
  return command;
}

TEST(InterruptedCalls, EveryCallOfTheRunInterruptedOnceChangesNothing) {
#ifdef ZELVIK_SANITIZED
  // Under load the sanitizers' runtime makes a varying number of calls before
  // main, so that no call of the run keeps its number from run to run.
  GTEST_SKIP() << "the sanitizers' own calls before main shift the calls' numbers";
#endif
  REQUIRE_STRACE();
  RunDirectory top;
  int number = 0;
  for (const Board& board : kBoards) {
    const fs::path boardTop = top / ("board-" + std::to_string(++number));
    const std::vector<Stamp> plainInputs = prepare(boardTop / "plain", board);
    const Outcome undisturbed =
        outcomeOf(hostile::runHostile(boardTop / "plain"), boardTop / "plain", board, plainInputs);
    ASSERT_TRUE(undisturbed.inputsKept) << board.what;
    // A run reads the system's table of mounts, whose length, and so the
    // number of reads a run makes of it, changes while other programs mount
    // and unmount (other tests, a container starting up).  Where the calls
    // shifted so between the traced run and an interrupted one, strace
    // interrupts another call or none of the run's own: the runs are traced
    // and interrupted again, in directories of their own, three times at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
      const fs::path base = boardTop / ("attempt-" + std::to_string(attempt));
      const std::vector<Stamp> tracedInputs = prepare(base / "traced", board);
      const HostileRun traced =
          hostile::runHostile(base / "traced", Launch{straceInFront(base / "trace", {}), {}});
      const Outcome underStrace = outcomeOf(traced, base / "traced", board, tracedInputs);
      ASSERT_TRUE(underStrace == undisturbed) << board.what << ": a traced run differs from a plain one:\n  "
                                              << describe(underStrace) << "\n  " << describe(undisturbed);
      const std::vector<Call> calls = ownCalls(readFile(base / "trace"), (base / "traced").string());
      std::set<std::string> names;
      for (const Call& call : calls) names.insert(call.name);
      for (const char* expected : {"openat", "close", "write"}) {
        ASSERT_EQ(names.count(expected), 1u) << board.what << ": no " << expected << " in " << base / "trace";
      }

      // Each call interrupted in a run of its own, in a directory of its own,
      // as many runs at a time as there are processors.
      std::vector<std::vector<Stamp>> inputs;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        inputs.push_back(prepare(base / ("run-" + std::to_string(i)), board));
      }
      std::vector<HostileRun> runs(calls.size());
      std::atomic<std::size_t> next = 0;
      std::vector<std::thread> workers;
      for (unsigned w = 0; w < std::max(2u, std::thread::hardware_concurrency()); ++w) {
        workers.emplace_back([&] {
          for (std::size_t i; (i = next++) < calls.size();) {
            const std::string run = "run-" + std::to_string(i);
            const std::vector<std::string> inject{
                "-e", "trace=" + calls[i].name, "-e",
                "inject=" + calls[i].name + ":error=EINTR:when=" + std::to_string(calls[i].number)};
            runs[i] =
                hostile::runHostile(base / run, Launch{straceInFront(base / (run + ".trace"), inject), {}});
          }
        });
      }
      for (std::thread& worker : workers) worker.join();
      const auto hitItsCall = [&](std::size_t i) {
        const std::string run = "run-" + std::to_string(i);
        const std::vector<Call> disturbed =
            ownCalls(readFile(base / (run + ".trace")), (base / run).string());
        const auto hits =
            std::count_if(disturbed.begin(), disturbed.end(), [](const Call& call) { return call.injected; });
        const auto at =
            std::find_if(disturbed.begin(), disturbed.end(), [](const Call& call) { return call.injected; });
        return hits == 1 && describe(*at) == describe(calls[i]);
      };
      bool allHit = true;
      for (std::size_t i = 0; i < calls.size(); ++i) allHit = allHit && hitItsCall(i);
      if (!allHit && attempt < 3) continue;

      for (std::size_t i = 0; i < calls.size(); ++i) {
        const std::string run = "run-" + std::to_string(i);
        const std::string what = std::string(board.what) + ": EINTR at " + describe(calls[i]);
        const std::vector<Call> disturbed =
            ownCalls(readFile(base / (run + ".trace")), (base / run).string());
        std::vector<Call> injected;
        std::copy_if(disturbed.begin(), disturbed.end(), std::back_inserter(injected),
                     [](const Call& call) { return call.injected; });
        ASSERT_EQ(injected.size(), 1u) << what << ": strace did not interrupt exactly one call";
        EXPECT_EQ(describe(injected[0]), describe(calls[i])) << what << ": strace interrupted another call";
        if (calls[i].name == "close") {
          // strace left the descriptor open, so nothing else can have its
          // number: a close of it next is the same close again.
          const auto at =
              std::find_if(disturbed.begin(), disturbed.end(), [](const Call& c) { return c.injected; });
          const auto again =
              std::find_if(std::next(at), disturbed.end(), [](const Call& c) { return c.name == "close"; });
          EXPECT_TRUE(again == disturbed.end() || again->target != at->target)
              << what << ": the close was repeated";
        }
        const Outcome interrupted = outcomeOf(runs[i], base / run, board, inputs[i]);
        EXPECT_TRUE(interrupted == undisturbed)
            << what << ":\n  " << describe(interrupted) << "\ninstead of\n  " << describe(undisturbed);
      }
      break;
    }
  }
}

}  // namespace
