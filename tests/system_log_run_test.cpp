// The system log of whole runs of zelvik and zelvik-view, read where a run
// sends it: /dev/log is, for the run alone, a datagram socket of the test's
// own, bound over it in a mount namespace of the run's own (on a /dev of its
// own, since a machine without a syslog daemon has no /dev/log to bind
// over).  Standard error is the journal where JOURNAL_STREAM names it, as
// systemd names it for a service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"
#include "user_records.h"

namespace {

// What the run's child does before it becomes zelvik; set by the test, read
// by the child, which must not allocate.
enum class Journal { none, standardError, anotherStream };
struct Surroundings {
  char socket[256] = {};  // bound over /dev/log, or "" for no /dev/log at all
  char keep[256] = {};    // where the machine's /dev stays reachable
  Journal journal = Journal::none;
  char variable[64] = {};  // "NAME=VALUE" for the run, or ""
};
Surroundings surroundings;

void bindOver(const char* from, const char* to) {
  const int made = ::open(to, O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
  if (made < 0 || ::close(made) != 0 || ::mount(from, to, nullptr, MS_BIND, nullptr) != 0) ::_exit(125);
}

void inSurroundings() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("/dev", surroundings.keep, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
      ::mount("zelvik-test", "/dev", "tmpfs", 0, "mode=755") != 0) {
    ::_exit(125);
  }
  for (const char* device : {"null", "zero", "full", "random", "urandom"}) {
    char from[300];
    char to[32];
    std::snprintf(from, sizeof from, "%s/%s", surroundings.keep, device);
    std::snprintf(to, sizeof to, "/dev/%s", device);
    bindOver(from, to);
  }
  if (surroundings.socket[0] != '\0') bindOver(surroundings.socket, "/dev/log");
  static char journal[64];
  struct stat error {};
  if (surroundings.journal != Journal::none && ::fstat(2, &error) == 0) {
    const unsigned long long inode = error.st_ino + (surroundings.journal == Journal::anotherStream ? 1 : 0);
    std::snprintf(journal, sizeof journal, "JOURNAL_STREAM=%llu:%llu",
                  static_cast<unsigned long long>(error.st_dev), inode);
    ::putenv(journal);
  }
  if (surroundings.variable[0] != '\0') ::putenv(surroundings.variable);
}

// The test's end of /dev/log.
class LogSocket {
 public:
  explicit LogSocket(const fs::path& path) {
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (socket_ < 0 || name.size() >= sizeof address.sun_path) return;
    name.copy(address.sun_path, name.size());
    bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
             ::chmod(name.c_str(), 0666) == 0;
  }
  ~LogSocket() {
    if (socket_ >= 0) ::close(socket_);
  }
  bool bound() const { return bound_; }

  // Every message received, as "<PRIORITY>MESSAGE": the time, the tag and
  // the process taken off, after checking that the tag is zelvik's (for
  // both programs) with its process.
  std::vector<std::string> messages() const {
    const std::regex syslog(
        R"(^<([0-9]+)>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} zelvik\[[0-9]+\]: )");
    std::vector<std::string> found;
    char datagram[4096];
    for (ssize_t got; (got = ::recv(socket_, datagram, sizeof datagram, MSG_DONTWAIT)) >= 0;) {
      const std::string text(datagram, static_cast<std::size_t>(got));
      std::smatch head;
      if (!std::regex_search(text, head, syslog)) {
        found.push_back("not from zelvik: " + text);
        continue;
      }
      found.push_back("<" + head[1].str() + ">" + head.suffix().str());
    }
    return found;
  }

 private:
  int socket_ = -1;
  bool bound_ = false;
};

constexpr char kWarning[] =
    "EDIT.BBS.BBS: warning: written under this name, as line 3 of ZELVIK.CFG ends in .BBS and Zelvik puts "
    ".BBS "
    "after it (line 3 EDIT writes EDIT.BBS)";

// A run of zelvik, or of zelvik-view with `arguments`, in a directory that
// holds a ZELVIK.CFG of line 3 `base` and a user file, or nothing.
struct LogCase {
  const char* what;
  const char* base = nullptr;  // line 3; nothing for no ZELVIK.CFG
  bool logThere = true;        // /dev/log in the run's /dev
  Journal journal = Journal::none;
  int status = 0;
  std::string output = {};
  std::string errors = {};
  std::vector<std::string> logged = {};         // "<11>..." err of the user facility
  std::string variable = {};                    // "NAME=VALUE" for the run
  std::vector<std::string> viewArguments = {};  // zelvik-view's, for a run of zelvik-view
  bool usageFollows = false;                    // zelvik-view's usage after `errors`, as it stands
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.what; }

class SystemLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(SystemLog, HoldsEveryFailureAndAnUnseenBulletinOnceAtErr) {
  const LogCase& c = GetParam();
  if (!fault::runningAsRoot()) GTEST_SKIP() << "needs root, for a mount namespace of the run's own";
  RunDirectory dir;
  fs::create_directory(dir / "dev");
  LogSocket log(dir / "log");
  ASSERT_TRUE(log.bound()) << "no socket at " << dir / "log";
  surroundings = {};
  if (c.logThere) (dir / "log").string().copy(surroundings.socket, sizeof surroundings.socket - 1);
  (dir / "dev").string().copy(surroundings.keep, sizeof surroundings.keep - 1);
  surroundings.journal = c.journal;
  c.variable.copy(surroundings.variable, sizeof surroundings.variable - 1);
  if (c.base != nullptr) {
    writeFile(dir / "ZELVIK.CFG", config("", c.base));
    writeFile(dir / "USERS.DAT", userFile({0, 1, 2, 2}));
  }
  writeFile(dir / "SHOWN.BBS", "@X0FCallers\r\n");
  RunOptions options{c.viewArguments, inSurroundings};
  if (!c.viewArguments.empty()) options.program = ZELVIK_VIEW_PROGRAM;
  const RunResult run = runZelvik(dir.path(), options);
  ASSERT_NE(run.status, 125) << c.what << ": the run's surroundings could not be made";
  EXPECT_EQ(run.status, c.status) << c.what;
  EXPECT_EQ(run.output, c.output) << c.what;
  if (c.usageFollows) {
    EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors) << c.what;
    EXPECT_TRUE(run.errors.substr(c.errors.size()).starts_with("usage: zelvik-view ")) << run.errors;
  } else {
    EXPECT_EQ(run.errors, c.errors) << c.what;
  }
  EXPECT_EQ(log.messages(), c.logged) << c.what;
  if (c.base != nullptr && c.status == 0) {
    EXPECT_EQ(editorRows(readFile(dir / (std::string(c.base) + ".BBS"))).at(2).count, "     2") << c.what;
  }
}

const std::string kNoConfiguration = "zelvik: ZELVIK.CFG: No such file or directory\n";
const std::string kWhatToDo = "what to do: start Zelvik in the board's directory, where ZELVIK.CFG is";
const std::string kReport = "File not found in module ZELVIK10 at address 0E4B:0041";
const std::string kFailed = failureOutput("File not found", "0041");
const std::string kLongName = "ZELVIK_BOARD_NAME=Night Owl BBS 2";
const std::string kRefusal = "ZELVIK_BOARD_NAME: is 15 bytes long; the bulletin's footer has room for 13";
const std::string kNoBulletin = "zelvik-view: GONE.BBS: No such file or directory\n";
const std::string kUnknownOption = "zelvik-view: --pdf: unknown option\n";

const LogCase kLogCases[] = {
    {.what = "a failed run",
     .status = 53,
     .output = kFailed,
     .errors = kNoConfiguration + remedy::kNoConfiguration,
     .logged = {"<11>ZELVIK.CFG: No such file or directory", "<11>" + kWhatToDo, "<11>" + kReport}},
    {.what = "a complete run", .base = "EDIT", .output = bannerText()},
    {.what = "line 3 ending in .BBS",
     .base = "EDIT.BBS",
     .output = bannerText(),
     .errors = "zelvik: " + std::string(kWarning) + "\n",
     .logged = {"<11>" + std::string(kWarning)}},
    {.what = "a failed run without a log to reach",
     .logThere = false,
     .status = 53,
     .output = kFailed,
     .errors = kNoConfiguration + remedy::kNoConfiguration},
    {.what = "a warning without a log to reach",
     .base = "EDIT.BBS",
     .logThere = false,
     .output = bannerText(),
     .errors = "zelvik: " + std::string(kWarning) + "\n"},
    {.what = "a failed run whose standard error is the journal",
     .journal = Journal::standardError,
     .status = 53,
     .output = kFailed,
     .errors = "<3>" + kNoConfiguration + "<3>" + remedy::kNoConfiguration},
    {.what = "a warning whose standard error is the journal",
     .base = "EDIT.BBS",
     .journal = Journal::standardError,
     .output = bannerText(),
     .errors = "<3>zelvik: " + std::string(kWarning) + "\n"},
    {.what = "a failed run beside a journal stream that is not its standard error",
     .journal = Journal::anotherStream,
     .status = 53,
     .output = kFailed,
     .errors = kNoConfiguration + remedy::kNoConfiguration,
     .logged = {"<11>ZELVIK.CFG: No such file or directory", "<11>" + kWhatToDo, "<11>" + kReport}},
    {.what = "a refused footer",
     .base = "EDIT",
     .status = 2,
     .errors = "zelvik: " + kRefusal + "\n",
     .logged = {"<11>" + kRefusal},
     .variable = kLongName},
    {.what = "a refused footer whose standard error is the journal",
     .base = "EDIT",
     .journal = Journal::standardError,
     .status = 2,
     .errors = "<3>zelvik: " + kRefusal + "\n",
     .variable = kLongName},
    {.what = "zelvik-view without the file to show",
     .status = 1,
     .errors = kNoBulletin,
     .logged = {"<11>zelvik-view: GONE.BBS: No such file or directory"},
     .viewArguments = {"--html", "page.html", "GONE.BBS"}},
    {.what = "zelvik-view without the file to show, its standard error the journal",
     .journal = Journal::standardError,
     .status = 1,
     .errors = "<3>" + kNoBulletin,
     .viewArguments = {"--html", "page.html", "GONE.BBS"}},
    {.what = "zelvik-view given an unknown option",
     .status = 2,
     .errors = kUnknownOption,
     .logged = {"<11>zelvik-view: --pdf: unknown option"},
     .viewArguments = {"--pdf", "SHOWN.BBS"},
     .usageFollows = true},
    {.what = "zelvik-view given an unknown option, its standard error the journal",
     .journal = Journal::standardError,
     .status = 2,
     .errors = "<3>" + kUnknownOption,
     .viewArguments = {"--pdf", "SHOWN.BBS"},
     .usageFollows = true},
    {.what = "zelvik-view writing a page", .viewArguments = {"--html", "page.html", "SHOWN.BBS"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, SystemLog, ::testing::ValuesIn(kLogCases));

}  // namespace
