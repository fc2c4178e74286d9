// A user file that another program changes while the run scans it: the
// board's nightly pack cuts it short, a new user makes it grow, a restore
// puts another file in its place.  The run is traced, and the change is made
// at an exact point of the scan: just before the read that would take the
// run's reading of USERS.DAT past a given record, whatever size its reads
// are.  The counts shown must be those of one state of the file, never a mix
// of two.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>

#include "hostile_helper.h"
#include "run_helper.h"

namespace {

constexpr std::uint64_t kRecord = 1024;
constexpr std::uint64_t kRecords = 100'000;
constexpr std::uint64_t kCutTo = 50'000;  // records 1 to 50,000 have editor 0, the rest editor 2

// kRecords records: the first kCutTo of no default editor (a hole in the
// file), the rest of the full-screen editor.
void writeUsers(const fs::path& file, std::uint64_t records) {
  const std::string block = [] {
    std::string thousand;
    for (int i = 0; i < 1000; ++i) thousand += userRecord(2);
    return thousand;
  }();
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0) << std::strerror(errno);
  ASSERT_EQ(::ftruncate(out, static_cast<off_t>(std::min(records, kCutTo) * kRecord)), 0);
  ASSERT_GE(::lseek(out, 0, SEEK_END), 0);
  for (std::uint64_t written = kCutTo; written < records; written += 1000) {
    ASSERT_EQ(::write(out, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  }
  ::close(out);
}

std::string linkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

// Where a descriptor of `process` stands, from /proc; 0 when unknown.
std::uint64_t positionOf(pid_t process, std::uint64_t descriptor) {
  const std::string info =
      readFile("/proc/" + std::to_string(process) + "/fdinfo/" + std::to_string(descriptor));
  const std::size_t at = info.find("pos:");
  return at == std::string::npos ? 0 : std::stoull(info.substr(at + 4));
}

struct ChangedRun : RunResult {
  bool changed = false;  // the run came to the point and `change` was made
};

// The positioned reads the tracer looks at: those that start at most this
// far before the point.  A scan that reads more at once than this never
// comes to the point, and the tests say so.
constexpr std::uint64_t kWindow = 1 << 20;

// In the child before exec: every read, and every pread64 that starts within
// kWindow before `bytes`, stops the process for its tracer; every other call
// runs untraced, so that the scan of many records costs few stops.  Files
// here are below 4 GiB, so a position's high half is 0.
std::uint64_t stopBytes = 0;

void stopAtTheReadsNearThePoint() {
  constexpr auto kLow = offsetof(seccomp_data, args) + 3 * sizeof(std::uint64_t) +
                        (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);
  constexpr auto kHigh = offsetof(seccomp_data, args) + 3 * sizeof(std::uint64_t) +
                         (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 4 : 0);
  const auto first = static_cast<std::uint32_t>(stopBytes > kWindow ? stopBytes - kWindow : 0);
  const auto last = static_cast<std::uint32_t>(stopBytes);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 7, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pread64, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kHigh),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLow),
      BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first, 0, 1),
      BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, last, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    ::_exit(126);
}

// zelvik in `directory`, traced until it is about to read USERS.DAT past
// `bytes` (with read or pread64); `change` is made then, and the run goes on
// to its end.
ChangedRun runChangedAt(const fs::path& directory, std::uint64_t bytes, const std::function<void()>& change) {
  ChangedRun run;
  const std::string userFile = fs::canonical(directory / "USERS.DAT").string();
  stopBytes = bytes;
  ChildOptions traced;
  traced.command = {ZELVIK_PROGRAM};
  traced.directory = directory;
  traced.traced = true;
  traced.beforeExec = stopAtTheReadsNearThePoint;
  ChildProcess process(traced);
  if (!process.started()) return run;
  const auto child = static_cast<pid_t>(process.id());
  int status = 0;
  bool started = false;
  while (::waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    long signal = 0;
    if (!started) {
      // The stop after exec.
      ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
      started = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      __ptrace_syscall_info call{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
      const auto& [nr, args, data] = call.seccomp;
      if (!run.changed &&
          linkTarget("/proc/" + std::to_string(child) + "/fd/" + std::to_string(args[0])) == userFile) {
        const std::uint64_t from = nr == SYS_pread64 ? args[3] : positionOf(child, args[0]);
        if (from + args[2] > bytes) {
          change();
          run.changed = true;
        }
      }
    } else {
      signal = WSTOPSIG(status);  // the program's own signal: pass it on
    }
    ::ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(signal));
  }
  process.endedAs(status, 0);
  static_cast<RunResult&>(run) = process.finish();
  return run;
}

// The bulletin of an undisturbed run on a user file of `records` records.
std::string bulletinOf(std::uint64_t records) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeUsers(dir / "USERS.DAT", records);
  const RunResult run = runZelvik(dir.path());
  EXPECT_EQ(run.status, 0) << records << " records";
  return readFile(dir / "EDIT.BBS");
}

std::string countsOf(const std::string& bulletin) {
  std::string counts;
  for (const EditorRow& row : editorRows(bulletin)) counts += "[" + row.count + "]";
  return counts;
}

class ChangingUserFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whole_ = bulletinOf(kRecords);
    cut_ = bulletinOf(kCutTo);
  }
  static std::string whole_;  // the counts of all kRecords records
  static std::string cut_;    // of the first kCutTo
};

std::string ChangingUserFile::whole_;
std::string ChangingUserFile::cut_;

TEST_F(ChangingUserFile, TheTwoStatesHaveTheirOwnCounts) {
  EXPECT_EQ(countsOf(whole_), "[ 50000][     0][ 50000]");
  EXPECT_EQ(countsOf(cut_), "[ 50000][     0][     0]");
}

// Cut to its first half at every kind of point: before the first read,
// in the first half, at the cut and past it, before the last read.
TEST_F(ChangingUserFile, CutDuringTheScanShowsTheCountsOfOneStateOfTheFile) {
  for (const std::uint64_t before :
       {0ull, 1ull, 25'000ull, 49'999ull, 50'000ull, 50'001ull, 75'000ull, 99'999ull}) {
    const std::string what = "cut after " + std::to_string(before) + " records were read";
    RunDirectory dir;
    writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
    writeUsers(dir / "USERS.DAT", kRecords);
    const ChangedRun run = runChangedAt(dir.path(), before * kRecord,
                                        [&] { fs::resize_file(dir / "USERS.DAT", kCutTo * kRecord); });
    ASSERT_TRUE(run.changed) << what << ": the run never came to that point";
    EXPECT_EQ(run.output, bannerText()) << what;
    EXPECT_EQ(run.errors, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    const std::string bulletin = readFile(dir / "EDIT.BBS");
    EXPECT_TRUE(bulletin == whole_ || bulletin == cut_)
        << what << ": counts " << countsOf(bulletin) << ", neither the whole file's " << countsOf(whole_)
        << " nor the cut file's " << countsOf(cut_);
    EXPECT_EQ(fs::file_size(dir / "USERS.DAT"), kCutTo * kRecord) << what;
    // 50 MB that the test makes again: not kept with a failed test's directory.
    fs::remove(dir / "USERS.DAT");
  }
}

// A file that grows, or is replaced by a rename, is read to the length it
// had when the run took it, from the file the run opened.
TEST_F(ChangingUserFile, GrownOrReplacedDuringTheScanIsCountedAsItWasOpened) {
  const struct {
    const char* what;
    void (*change)(const fs::path& directory);
  } kChanges[] = {
      {"10,000 users of the line editor added",
       [](const fs::path& d) {
         const std::string more = userFile(std::vector<std::int16_t>(10'000, 1));
         const int out = ::open((d / "USERS.DAT").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(out, 0);
         ASSERT_EQ(::write(out, more.data(), more.size()), static_cast<ssize_t>(more.size()));
         ::close(out);
       }},
      // The old file is kept as USERS.BAK, as a restore does: a file whose
      // last name is gone may give its number to the bulletin made next,
      // which is another question.
      {"replaced by a user file of 100 line-editor users",
       [](const fs::path& d) {
         fs::create_hard_link(d / "USERS.DAT", d / "USERS.BAK");
         writeFile(d / "USERS.NEW", userFile(std::vector<std::int16_t>(100, 1)));
         fs::rename(d / "USERS.NEW", d / "USERS.DAT");
       }},
  };
  for (const auto& c : kChanges) {
    for (const std::uint64_t before : {25'000ull, 75'000ull}) {
      const std::string what = std::string(c.what) + " after " + std::to_string(before) + " records";
      RunDirectory dir;
      writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
      writeUsers(dir / "USERS.DAT", kRecords);
      const ChangedRun run = runChangedAt(dir.path(), before * kRecord, [&] { c.change(dir.path()); });
      ASSERT_TRUE(run.changed) << what << ": the run never came to that point";
      EXPECT_EQ(run.output, bannerText()) << what;
      EXPECT_EQ(run.errors, "") << what;
      EXPECT_EQ(run.status, 0) << what;
      const std::string bulletin = readFile(dir / "EDIT.BBS");
      EXPECT_TRUE(bulletin == whole_)
          << what << ": counts " << countsOf(bulletin) << " instead of " << countsOf(whole_);
      fs::remove(dir / "USERS.DAT");
      fs::remove(dir / "USERS.BAK");
    }
  }
}

}  // namespace
