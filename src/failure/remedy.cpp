/*
 * Turns a failed run's error number and file role into the one line of advice that endRunWithError
 * puts after the detail line. The advice is a constant table keyed by both values, where the role
 * none marks a row that serves whatever the file. The lookup scans that table and builds a new
 * string, while a second function lends the table itself out as a read-only view. Nothing here
 * changes after compilation, so calls may come in any order.
 */
#include "failure/remedy.h"

namespace {

using enum ErrorNumber;

// Short enough for one line of a mail after "zelvik: what to do: "; what a
// failure most often comes from is the guide's to tell.
constexpr Remedy kRemedies[] = {
    {overflow, FileRole::userFile,
     "make line 2 of ZELVIK.CFG name the board's user file (a directory ends with /) and remove an empty "
     "USERS.DAT that Zelvik made"},
    {outOfMemory, FileRole::none, "run it again when the machine has memory to spare"},
    {outOfStringSpace, FileRole::config, "write ZELVIK.CFG again as the board's three lines"},
    {deviceTimeout, FileRole::none, "switch the printer on, or name a file instead"},
    {deviceFault, FileRole::none, "check the device, or name a file instead"},
    {outOfPaper, FileRole::none, "put paper in the printer"},
    {fileNotFound, FileRole::none, "start Zelvik in the board's directory, where ZELVIK.CFG is"},
    {deviceIoError, FileRole::none, "check the disk, the device or the network mount, then run it again"},
    {diskFull, FileRole::none, "make room on the disk (or raise ulimit -f), then run it again"},
    {inputPastEndOfFile, FileRole::config,
     "give ZELVIK.CFG its three lines, each ended by CR LF: sed -i 's/\\r*$/\\r/' ZELVIK.CFG"},
    {inputPastEndOfFile, FileRole::userFile, "run it again once the board is done packing the user file"},
    {badFileName, FileRole::userFile,
     "fix line 2 of ZELVIK.CFG: no character that DOS names forbid, at most 129 with the current directory"},
    {badFileName, FileRole::bulletin,
     "fix line 3 of ZELVIK.CFG: no character that DOS names forbid, at most 129 with the current directory"},
    {tooManyFiles, FileRole::none, "make room in the file's directory or on the disk, then run it again"},
    {deviceUnavailable, FileRole::none,
     "name the file by a path without a drive letter, or a device that is there"},
    {permissionDenied, FileRole::none,
     "under the service, add its directory to ReadWritePaths=; else end the program holding it, make the "
     "disk writable, or start its lock service"},
    {diskNotReady, FileRole::none, "put the medium in the drive"},
    {diskMediaError, FileRole::none, "use a medium whose format the system knows"},
    {pathFileAccessError, FileRole::config,
     "make ZELVIK.CFG a file the board's user may read (chmod 644 ZELVIK.CFG)"},
    {pathFileAccessError, FileRole::userFile,
     "let the board's user read the user file (chmod 644) and write in its directory"},
    {pathFileAccessError, FileRole::bulletin,
     "give the bulletin to the board's user (chown) and let it be written (chmod u+w), or name a file of its "
     "own in line 3"},
    {pathNotFound, FileRole::config,
     "make ZELVIK.CFG a file in the board's directory, not a link that leads nowhere"},
    {pathNotFound, FileRole::userFile, "make the directory (mkdir -p), or fix line 2 of ZELVIK.CFG"},
    {pathNotFound, FileRole::bulletin, "make the directory (mkdir -p), or fix line 3 of ZELVIK.CFG"},
};

}  // namespace

// The view copies nothing: it points into the constant table, which lasts as long as the program,
// so a caller may keep it.
std::span<const Remedy> remedies() { return kRemedies; }

// Building the line allocates and may throw std::bad_alloc; endRunWithError catches that and shows
// kNoMemoryLines instead.
std::string remedyLine(ErrorNumber errorNumber, FileRole role) {
  const Remedy* forEveryFile = nullptr;
  for (const Remedy& remedy : kRemedies) {
    if (remedy.errorNumber != errorNumber) continue;
    // An exact match ends the search at once, so it wins over a row for every file wherever the
    // two stand in the table.
    if (remedy.role == role) return std::string(kRemedyPrefix) + std::string(remedy.words) + "\n";
    // Only remembered, since a row for the very role may still follow. For fileNotFound at the
    // config file no exact row exists, so this one is used after the loop.
    if (remedy.role == FileRole::none) forEveryFile = &remedy;
  }
  if (forEveryFile != nullptr) return std::string(kRemedyPrefix) + std::string(forEveryFile->words) + "\n";
  // Reached when the error has no row for this role and none for every file: divisionByZero gives
  // "see status 11", and badFileName at the config file gives "see status 64".
  return std::string(kRemedyPrefix) + "see status " + std::to_string(static_cast<int>(errorNumber)) +
         " in the sysop's guide, \"When a night fails\"\n";
}
