// Whole runs that need a POSIX host: a file-size limit set in the child
// between fork and exec stands in for a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "run_helper.h"

namespace {

std::size_t fileSizeLimit = 0;

void limitFileSize() {
  ::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{fileSizeLimit, fileSizeLimit};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

TEST(PosixBulletinRun, StopsWithDiskFullKeepingWhatReachedTheFile) {
  const std::string bulletin = exampleBulletin();
  ASSERT_EQ(bulletin.size(), 926u);
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(dir / "USERS.DAT", exampleUsers());
  for (const std::size_t room : {0u, 511u, 512u, 513u, 925u}) {
    writeFile(dir / "EDIT.BBS", std::string(3000, 'o'));
    fileSizeLimit = room;
    const RunResult run = runZelvik(dir.path(), {{}, limitFileSize});
    EXPECT_EQ(run.output, failureOutput("Disk full", "01F3")) << room;
    EXPECT_EQ(run.status, 61) << room;
    EXPECT_EQ(readFile(dir / "EDIT.BBS"), bulletin.substr(0, room)) << room;
  }
}

}  // namespace
