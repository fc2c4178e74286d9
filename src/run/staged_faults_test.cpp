// Faults that no real file gives on demand (a close, a length or a cut that
// fails, a flush or a rename refused), staged on the real host by putting one
// primitive of the test's own in the place of the system's.  Each step runs
// against real files in a directory of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "host/host_native.h"
#include "raised_error.h"
#include "run/run_sequence.h"
#include "staged_calls.h"

namespace {

namespace fs = std::filesystem;
using host::FileError;
using host::native::Calls;
using host::native::ReplacedCalls;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The calls of one kind counted, and the one numbered `failing` failed.
int counted = 0;
int failing = 0;
bool failsNow() { return ++counted == failing; }

const Calls systemCalls = host::native::platformCalls();

// The handle is closed all the same, as after a failed close on POSIX.
host::Done failingClose(std::intptr_t handle) {
  const bool fail = failsNow();
  static_cast<void>(systemCalls.close(handle));
  if (fail) return host::Failure{FileError::accessDenied};
  return {};
}

host::Expected<host::native::Status> failingStatus(std::intptr_t handle) {
  if (failsNow()) return host::Failure{FileError::deviceIo};
  return systemCalls.status(handle);
}

host::Done failingFlush(std::intptr_t handle) {
  return failsNow() ? host::Failure{FileError::deviceIo} : systemCalls.flush(handle);
}

host::Done failingRename(const host::native::Directory& directory, const std::string& from,
                         const std::string& to) {
  return failsNow() ? host::Failure{FileError::deviceIo} : systemCalls.rename(directory, from, to);
}

host::Done failingTruncate(std::intptr_t) { return host::Failure{FileError::accessDenied}; }

// A file system that offers no rename there: the bulletin is written in place.
host::Done noRename(const host::native::Directory&, const std::string&, const std::string&) {
  return host::Failure{FileError::other, {EXDEV, {}}};
}

class StagedFault : public ::testing::Test {
 protected:
  void SetUp() override {
    counted = 0;
    failing = 0;
    const char* temporary = std::getenv("TMPDIR");
    directory_ = fs::path(temporary ? temporary : "/tmp") / ("zelvik-staged-" + std::to_string(::getpid()));
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
    writeAll("ZELVIK.CFG", "board\r\n\r\nEDIT\r\n");
    std::string users(3 * 1024, '\0');
    users[1024 + 424] = 1;
    users[2048 + 424] = 2;
    writeAll("USERS.DAT", users);
    writeAll("EDIT.BBS", "old bulletin");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }

  // The names in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  fs::path directory_;
  fs::path previous_;
};

// The configuration, the scan and the bulletin, as a run makes them.
std::optional<RunTimeError> runSteps() {
  return raisedBy([] { makeBulletin(builtInFooter()); });
}

TEST_F(StagedFault, EachFailingStepEndsTheRunAtItsOwnAddressAndLeavesTheOldBulletin) {
  struct Case {
    const char* what;
    void (*stage)(ReplacedCalls& calls);
    int failing;  // which of the staged calls fails, from 1
    ErrorNumber expected;
    Location location;
  };
  const Case kCases[] = {
      {"the close of ZELVIK.CFG", [](ReplacedCalls& calls) { calls.replace(&Calls::close, failingClose); }, 1,
       ErrorNumber::pathFileAccessError, Location::closeConfig},
      {"the close of USERS.DAT", [](ReplacedCalls& calls) { calls.replace(&Calls::close, failingClose); }, 2,
       ErrorNumber::pathFileAccessError, Location::closeUserFile},
      // ZELVIK.CFG's open, USERS.DAT's open, then its length.
      {"the length of USERS.DAT", [](ReplacedCalls& calls) { calls.replace(&Calls::status, failingStatus); },
       3, ErrorNumber::deviceIoError, Location::lengthUserFile},
      {"the flush of the new bulletin",
       [](ReplacedCalls& calls) { calls.replace(&Calls::flush, failingFlush); }, 1,
       ErrorNumber::deviceIoError, Location::closeBulletin},
      // Closes before it: ZELVIK.CFG, USERS.DAT, the old bulletin.
      {"the close of the new bulletin",
       [](ReplacedCalls& calls) { calls.replace(&Calls::close, failingClose); }, 4,
       ErrorNumber::pathFileAccessError, Location::closeBulletin},
      {"the rename over the old bulletin",
       [](ReplacedCalls& calls) { calls.replace(&Calls::rename, failingRename); }, 1,
       ErrorNumber::deviceIoError, Location::closeBulletin},
      {"the cut of a bulletin written in place",
       [](ReplacedCalls& calls) {
         calls.replace(&Calls::rename, noRename);
         calls.replace(&Calls::truncate, failingTruncate);
       },
       0, ErrorNumber::pathFileAccessError, Location::closeBulletin},
  };
  for (const Case& c : kCases) {
    counted = 0;
    failing = c.failing;
    std::optional<RunTimeError> error;
    {
      ReplacedCalls staged;
      c.stage(staged);
      error = runSteps();
    }
    ASSERT_TRUE(error.has_value()) << c.what;
    EXPECT_EQ(error->errorNumber, c.expected) << c.what;
    EXPECT_EQ(error->location, c.location) << c.what;
    EXPECT_EQ(readAll("EDIT.BBS"), "old bulletin") << c.what;
    EXPECT_EQ(names(), (std::vector<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"})) << c.what;
  }
}

// After an interrupted call the system's answer is asked for again; a close
// is never made twice, since the handle is gone after it all the same.
TEST_F(StagedFault, InterruptedCallsAreMadeAgainButAnInterruptedCloseIsDone) {
  {
    ReplacedCalls staged(
        &Calls::writeSome,
        [](std::intptr_t handle, std::span<const unsigned char> bytes) -> host::Expected<std::size_t> {
          if (failsNow()) return host::Failure{FileError::interrupted};
          return systemCalls.writeSome(handle, bytes);
        });
    staged.replace(&Calls::close, [](std::intptr_t handle) -> host::Done {
      static_cast<void>(systemCalls.close(handle));
      return host::Failure{FileError::interrupted};
    });
    failing = 1;
    EXPECT_FALSE(runSteps().has_value());
  }
  EXPECT_EQ(readAll("EDIT.BBS").size(), 926u);
  EXPECT_EQ(names(), (std::vector<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

// A system that takes each write only in part, without an error, gets the
// rest in the writes that follow: the bulletin is the one a plain run makes.
TEST_F(StagedFault, AWriteTakenInPartIsContinued) {
  ASSERT_FALSE(runSteps().has_value());
  const std::string whole = readAll("EDIT.BBS");
  ASSERT_EQ(whole.size(), 926u);
  writeAll("EDIT.BBS", "old bulletin");
  {
    const auto inPieces = staged::shortWrites(7);
    EXPECT_FALSE(runSteps().has_value());
  }
  EXPECT_EQ(readAll("EDIT.BBS"), whole);
  EXPECT_EQ(names(), (std::vector<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

// The system's first code that means it offers no rename where the bulletin
// is (a file system without one; on Windows, a board that holds the bulletin
// open without letting it be replaced).
host::Reason noRenameHere() {
  for (long code = 1;; ++code) {
    if (host::native::notOffered(host::native::Step::rename, {code, {}})) return {code, {}};
  }
}

// A bulletin whose file system or holder offers no rename is written in
// place instead.
TEST_F(StagedFault, ABulletinThatCannotBeRenamedOverIsWrittenInPlace) {
  {
    const ReplacedCalls staged(
        &Calls::rename,
        [](const host::native::Directory&, const std::string&, const std::string&) -> host::Done {
          return host::Failure{FileError::other, noRenameHere()};
        });
    EXPECT_FALSE(runSteps().has_value());
  }
  EXPECT_EQ(readAll("EDIT.BBS").size(), 926u);
  EXPECT_EQ(names(), (std::vector<std::string>{"EDIT.BBS", "USERS.DAT", "ZELVIK.CFG"}));
}

}  // namespace
