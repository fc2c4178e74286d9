// The line after the detail line that says what to do, as the status table
// of the sysop's guide gives it, for the failures that whole runs meet.
#pragma once

#include <string>

// Builds the advice line that follows a failed run's detail line, one constant for each kind of
// failure. Every constant passes its words through the one function that adds the prefix and a
// single LF, so a change of that framing is made in one place and reaches them all. The constants
// are inline, so each source file that includes this header shares the same strings, and they are
// built during start-up, before main runs its tests.
inline std::string whatToDo(const std::string& words) { return "zelvik: what to do: " + words + "\n"; }

namespace remedy {

inline const std::string kNoConfiguration =
    whatToDo("start Zelvik in the board's directory, where ZELVIK.CFG is");
// The doubled backslashes put a plain backslash and r into the text, so the reader sees a sed
// command and not a carriage return. That command replaces any run of CR at a line's end by one: a
// line ended by LF alone gains its CR, and one already ended by CR LF stays as it is.
inline const std::string kConfigurationLines =
    whatToDo("give ZELVIK.CFG its three lines, each ended by CR LF: sed -i 's/\\r*$/\\r/' ZELVIK.CFG");
inline const std::string kNotTheConfiguration = whatToDo("write ZELVIK.CFG again as the board's three lines");
inline const std::string kUnreadableConfiguration =
    whatToDo("make ZELVIK.CFG a file the board's user may read (chmod 644 ZELVIK.CFG)");
inline const std::string kNoUsers = whatToDo(
    "make line 2 of ZELVIK.CFG name the board's user file (a directory ends with /) and remove an empty "
    "USERS.DAT that Zelvik made");
inline const std::string kUserFileShrinking =
    whatToDo("run it again once the board is done packing the user file");
inline const std::string kUserFileName = whatToDo(
    "fix line 2 of ZELVIK.CFG: no character that DOS names forbid, at most 129 with the current directory");
inline const std::string kBulletinName = whatToDo(
    "fix line 3 of ZELVIK.CFG: no character that DOS names forbid, at most 129 with the current directory");
inline const std::string kUnreadableUserFile =
    whatToDo("let the board's user read the user file (chmod 644) and write in its directory");
// The three literals join into one sentence, so the blank that ends each of the first two must
// stay or words would run together.
inline const std::string kUnwritableBulletin = whatToDo(
    "give the bulletin to the board's user (chown) and let it be written (chmod u+w), or name a file of its "
    "own "
    "in line 3");
inline const std::string kConfigurationNotThere =
    whatToDo("make ZELVIK.CFG a file in the board's directory, not a link that leads nowhere");
inline const std::string kUserFileDirectory =
    whatToDo("make the directory (mkdir -p), or fix line 2 of ZELVIK.CFG");
inline const std::string kBulletinDirectory =
    whatToDo("make the directory (mkdir -p), or fix line 3 of ZELVIK.CFG");
inline const std::string kDiskFull =
    whatToDo("make room on the disk (or raise ulimit -f), then run it again");
inline const std::string kNoEntry =
    whatToDo("make room in the file's directory or on the disk, then run it again");
inline const std::string kDeviceIo =
    whatToDo("check the disk, the device or the network mount, then run it again");
inline const std::string kPermissionDenied = whatToDo(
    "under the service, add its directory to ReadWritePaths=; else end the program holding it, make the disk "
    "writable, or start its lock service");
inline const std::string kDeviceUnavailable =
    whatToDo("name the file by a path without a drive letter, or a device that is there");
inline const std::string kNoMemory = whatToDo("run it again when the machine has memory to spare");

}  // namespace remedy
