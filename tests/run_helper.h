// Runs the built zelvik the way a sysop does: in a directory of its own, with
// its output caught and its exit status read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

std::string readFile(const fs::path& path);
void writeFile(const fs::path& path, const std::string& bytes);

// A 1024-byte user record with only the editor preference set.
std::string userRecord(std::int16_t editorPreference);
// A user file of records with these editor preferences, in order.
std::string userFile(const std::vector<std::int16_t>& editorPreferences);
// The configuration: an unused first line, the user-file prefix and the
// bulletin base, each ended by CR LF.
std::string config(const std::string& userFilePrefix, const std::string& bulletinBase);

// What the host under test is like, for the few tests that hold on one kind
// of host only and skip themselves elsewhere.
struct HostTraits {
  bool beforeExec;          // RunOptions::beforeExec can run (fork, then exec)
  bool caseSensitiveNames;  // "zelvik.cfg" is another file than "ZELVIK.CFG"
  bool drives;              // drive letters name drives (C: exists)
  bool blankEndedNames;     // a file or directory name may end in a blank
};
extern const HostTraits kHost;

// A fresh directory under /tmp (the user's temporary directory on Windows),
// removed when the test passes and kept, with its path printed, when it fails.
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

struct RunResult {
  std::string output;  // what the run wrote to standard output
  int status = -1;     // the exit status, or -1 when the process did not exit
  std::string errors;  // what it wrote to standard error
};

struct RunOptions {
  std::vector<std::string> arguments;
  // Called in the child just before exec (limits, user changes); POSIX only.
  void (*beforeExec)() = nullptr;
};

// zelvik in `directory`, standard input from the null device, standard output
// and error caught apart.  After a complete run, the bulletins it wrote are
// copied to the directory named by ZELVIK_KEEP_BULLETINS, if set, for a
// renderer to check.
RunResult runZelvik(const fs::path& directory, const RunOptions& options = {});
void keepBulletins(const fs::path& directory);

// POSIX: reads two pipes to their ends at once, so that neither writer can
// stall on a full pipe while the other is read.
void readToTheEnd(int output, int errors, std::string& outputText, std::string& errorsText);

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
