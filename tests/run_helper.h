// Runs the built zelvik the way a sysop does: in a directory of its own, with
// its output caught and its exit status read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The records of a user file (userRecord, userFile), as the board writes them.
#include "user_records.h"

// The one way to run a program (ChildProcess, runChild).
#include "child_process.h"

namespace fs = std::filesystem;

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);

// The configuration: an unused first line, the user-file prefix and the
// bulletin base, each ended by CR LF.
std::string config(const std::string& userFilePrefix, const std::string& bulletinBase);

// The example board: 10 records with no default editor, 30 with the line
// editor, 60 with the full-screen editor, mixed.
std::string exampleUsers();
// The bulletin of those records, built by hand from the layout, with the
// footer this build was configured with, or with the two texts given (each
// at most 13 bytes).
std::string exampleBulletin();
std::string exampleBulletin(const std::string& boardName, const std::string& boardPhone);

// 1024 bytes of every byte value: an old bulletin in which a change anywhere
// shows.
std::string oldBulletin();

// What the host under test is like, for the few tests that hold on one kind
// of host only and skip themselves elsewhere.
struct HostTraits {
  bool beforeExec;          // RunOptions::beforeExec can run (fork, then exec)
  bool caseSensitiveNames;  // "zelvik.cfg" is another file than "ZELVIK.CFG"
  bool drives;              // drive letters name drives (C: exists)
  bool blankEndedNames;     // a file or directory name may end in a blank
  bool watchedRuns;         // watchZelvik sees what a run holds open as it exits
  bool linuxDevices;        // /dev/full and /proc/self/mem, devices whose reads or writes fail
};
extern const HostTraits kHost;

// A fresh directory in the temporary directory ($TMPDIR, else /tmp; on
// Windows the user's), removed when the test passes and kept, with its path
// printed, when it fails.
class RunDirectory {
 public:
  RunDirectory();
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// What a run wrote to standard output and error, byte for byte, and its
// exit status (-1 when it did not exit): the child-process helper's end.
using RunResult = ChildEnd;

struct RunOptions {
  std::vector<std::string> arguments;
  // Called in the child just before exec (limits, user changes); POSIX only.
  void (*beforeExec)() = nullptr;
  // The test's own environment less `unset`, with `environment` on top, as
  // ChildOptions has them; both empty, the environment is as it is at the
  // exec, after beforeExec.
  std::vector<std::string> unset = {};
  std::vector<std::string> environment = {};
  // The program run; empty, the one built.  A run as another user needs a
  // copy that user can reach (fault::asNobody).
  fs::path program = {};
};

// A plain run's options: zelvik in `directory`, with `options`.
ChildOptions zelvikRun(const fs::path& directory, const RunOptions& options);

// zelvik in `directory` through the one child-process helper
// (child_process.h), standard input from the null device, standard output
// and error caught apart.  After a complete run, the bulletins it wrote are
// copied to the directory named by ZELVIK_KEEP_BULLETINS, if set, for a
// renderer to check.
RunResult runZelvik(const fs::path& directory, const RunOptions& options = {});
// The same with standard output into `outputFile`, as a scheduler redirects
// it; RunResult::output stays empty.
RunResult runZelvikWithOutputTo(const fs::path& directory, const fs::path& outputFile);
void keepBulletins(const fs::path& directory);

// A run watched to its last moment where the host lets a test do that
// (kHost.watchedRuns): on POSIX it is traced and stopped once more as it
// exits, with its files still open, and it runs in a process group of its
// own, which must be empty afterwards.
// Elsewhere it is a plain run and nothing more is seen.
struct WatchedRun : RunResult {
  std::vector<std::string> openAtExit;  // what the process still held besides 0, 1 and 2 as it exited
  bool leftBehind = false;              // a process of the run outlived it
};
WatchedRun watchZelvik(const fs::path& directory, const RunOptions& options = {});
// Nothing left open as it exited, no process of it left running.
void expectCleanEnd(const WatchedRun& run, const std::string& what);

// The content and the stamps a file must keep when nothing writes to it:
// its modification time, and its change time, which moves with any change
// to its attributes too (in the host's own units).
struct Stamp {
  std::string bytes;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const Stamp& other) const = default;
};
// Without the bytes when `withBytes` is false, for files too large to compare.
Stamp stampOf(const fs::path& path, bool withBytes = true);
// Sets the modification time well into the past, so that a write during a
// run could not keep it by chance.
void backdate(const fs::path& path);

// The system's own words, as its detail line gives them, for a file that is
// not there and for a directory that is not there.
std::string systemReasonNoFile();
std::string systemReasonNoPath();

// What a failed run writes: the report framed by CR LF, after the banner.
std::string bannerText();
std::string failureOutput(const std::string& message, const std::string& offset);

// The count and percentage fields of the three editor rows of a bulletin
// whose fields all have their template width.
struct EditorRow {
  std::string count;
  std::string percent;
};
std::vector<EditorRow> editorRows(const std::string& bulletin);
