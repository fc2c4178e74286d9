// The one run: banner, configuration, user file, statistics, bulletin.
#pragma once

#include <cstdint>
#include <string>

#include "build_info.h"
#include "bulletin/footer.h"
#include "input/run_config.h"
#include "stats/editor_tally.h"

inline constexpr const char* kBannerTitle = kZelvikTitle;
inline constexpr char kBannerNotice[] = "Counts the board's callers by editor and writes the bulletin";

// Which file the user file was: its identity, the name the run used for it,
// the name the system knows it by, its length in bytes, and where the run
// made it, as it was missing.
struct ScannedFile {
  host::FileId id;
  std::string name;
  std::string path;
  std::uint64_t length = 0;
  std::string made;
  host::File held;  // the user file, held open until the bulletin's checks are done
};

// Every record of the user file, in record order, into the tally: the record
// count first, then each record's editor preference.  A file that shrinks
// during the scan is scanned again from its new length, so that the counts
// are those of one state of the file; one that keeps shrinking ends the run
// with "Input past end of file".  Raises what opening and reading the user
// file can raise.
ScannedFile scanUserFile(const RunConfig& config, EditorTally& tally);

// Every step in order; the first failure raises a RunTimeError out of it.
// Gives the complete run's warning line, or nothing.
std::string runSequence(const Footer& footer);

// The steps after the banner: the configuration, the scan, the counts and
// the bulletin, with `footer` in its last line.  Gives the warning line of a bulletin whose line 3 ends in
// .BBS, or nothing.
std::string makeBulletin(const Footer& footer);

// Line 3 names the bulletin without its extension: one that ends in .BBS
// writes NAME.BBS.BBS, and callers go on seeing the old NAME.BBS.  The line
// that says so, or nothing.
std::string bulletinNameWarning(const std::string& bulletinBase);

// The whole program: the start of the run, then the answer to a lone option
// or the run sequence, then the end of the run with its report, which ends
// the process.
[[noreturn]] void runProgram(int argc, const char* const* argv);
