// Inputs far larger than any board's: each is read in constant memory, and
// what need not be read is not.  Peak memory is compared with that of a run
// that ends at once; it cannot be compared under the sanitizers, whose
// shadow memory grows with every page touched, so there only the outcome is
// checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <thread>

#include "fault_helper.h"
#include "remedy_lines.h"
#include "run_helper.h"

namespace {

using fault::WatchedRun;

// A few MiB above a run that does nothing: any buffer that grew with the
// input would pass this by hundreds.
[[maybe_unused]] constexpr long kMemoryMarginKiB = 2048;

[[maybe_unused]] long emptyRunPeakKiB() {
  RunDirectory dir;
  const WatchedRun run = fault::watchZelvik(dir.path());
  EXPECT_EQ(run.status, 53);
  return run.peakKiB;
}

void expectSmallAndClean(const WatchedRun& run, const char* what) {
  EXPECT_TRUE(run.openAtExit.empty()) << what << ": a file was still open as it exited";
  EXPECT_FALSE(run.leftBehind) << what;
#ifdef ZELVIK_SANITIZED
  std::cout << what << ": peak memory " << run.peakKiB << " KiB, not compared under the sanitizers\n";
#else
  const long empty = emptyRunPeakKiB();
  EXPECT_LE(run.peakKiB, empty + kMemoryMarginKiB)
      << what << ": a run that does nothing peaks at " << empty << " KiB";
#endif
}

constexpr std::size_t kGiB = std::size_t{1} << 30;

#ifdef ZELVIK_SANITIZED
// Each byte costs the sanitized reader about ten times as much, some 40 s for
// a GiB; 64 MiB take the same path through the reader.
constexpr std::size_t kNulBytes = std::size_t{64} << 20;
#else
constexpr std::size_t kNulBytes = kGiB;
#endif

// ZELVIK.CFG is a FIFO fed with 'x' and never a line end, up to 1 GiB, by a
// writer that counts what it put in.  What the run took out is that count
// less what is still in the pipe when the run has ended.
TEST(ResourceBounds, AnEndlessConfigurationLineIsOutOfStringSpaceAndTheRestIsNeverRead) {
  RunDirectory dir;
  const fs::path fifo = dir / "ZELVIK.CFG";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Held open for reading and writing, the pipe always has a writer, so the
  // run never meets an end of file, and a reader, so the writer is never
  // refused; non-blocking, so the writer can be stopped.
  const int pipe = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(pipe, 0);
  // The writer waits for room in the pipe or for the word to stop, which
  // comes through a pipe of its own.
  int stop[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  std::size_t written = 0;
  std::thread writer([&] {
    const std::string chunk(65536, 'x');
    while (written < kGiB) {
      pollfd ready[2] = {{pipe, POLLOUT, 0}, {stop[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 && errno == EINTR) continue;
      if (ready[1].revents != 0) break;
      const ssize_t count = ::write(pipe, chunk.data(), std::min(chunk.size(), kGiB - written));
      if (count > 0) written += static_cast<std::size_t>(count);
    }
  });

  const WatchedRun run = fault::watchZelvik(dir.path());
  ::close(stop[1]);
  writer.join();
  ::close(stop[0]);
  int unread = 0;
  ASSERT_EQ(::ioctl(pipe, FIONREAD, &unread), 0);
  ::close(pipe);
  const std::size_t taken = written - static_cast<std::size_t>(unread);

  EXPECT_EQ(run.output, failureOutput("Out of string space", "0067"));
  EXPECT_EQ(run.status, 14);
  // The line is refused at its 32,768th byte; reads of at most one block of
  // 4 KiB may have brought in a little more.
  EXPECT_GE(taken, 32768u);
  EXPECT_LT(taken, 32768u + 4096u);
  expectSmallAndClean(run, "endless line");
}

// The run may take at most a minute of processor time: a run that would go
// on for ever is killed, and the test sees no exit status.
void limitTime() {
  const rlimit limit{60, 60};
  ::setrlimit(RLIMIT_CPU, &limit);
}

// Endless NUL bytes make no line: a line may take at most 4 GiB of input, so
// a configuration that is a link to /dev/zero ends within seconds.
TEST(ResourceBounds, TheZeroDeviceAsConfigurationIsOutOfStringSpaceInConstantMemory) {
  RunDirectory dir;
  fs::create_symlink("/dev/zero", dir / "ZELVIK.CFG");
  writeFile(dir / "USERS.DAT", userFile({0, 1, 2}));
  const WatchedRun run = fault::watchZelvik(dir.path(), limitTime);
  EXPECT_EQ(run.output, failureOutput("Out of string space", "0067"));
  EXPECT_EQ(run.errors, "zelvik: ZELVIK.CFG: line 1 runs on past 4 GiB without a line end\n" +
                            remedy::kNotTheConfiguration);
  EXPECT_EQ(run.status, 14);
  expectSmallAndClean(run, "/dev/zero");
}

// NUL bytes are dropped, so 1 GiB of them is read to the end: line 1 is
// empty and ends with the file, and there is no line 2.  A sparse file reads
// as NULs without taking the disk space.
TEST(ResourceBounds, AGibibyteOfNulBytesIsReadThroughInConstantMemory) {
  RunDirectory dir;
  writeFile(dir / "ZELVIK.CFG", "");
  fs::resize_file(dir / "ZELVIK.CFG", kNulBytes);
  const WatchedRun run = fault::watchZelvik(dir.path());
  EXPECT_EQ(run.output, failureOutput("Input past end of file", "0067"));
  EXPECT_EQ(run.status, 62);
  expectSmallAndClean(run, "NUL bytes");
}

void putRecord(const fs::path& path, std::size_t number, std::int16_t editorPreference) {
  const std::string record = userRecord(editorPreference);
  const int file = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pwrite(file, record.data(), record.size(), static_cast<off_t>((number - 1) * record.size())),
            static_cast<ssize_t>(record.size()));
  ::close(file);
}

// 2,000,000 records (2 GB, sparse, all zero but the first and the last) are
// all read, one buffer reused for each, and none of them is written.
TEST(ResourceBounds, TwoMillionRecordsAreScannedInConstantMemory) {
  constexpr std::size_t kRecords = 2'000'000;
  RunDirectory dir;
  const fs::path users = dir / "USERS.DAT";
  writeFile(dir / "ZELVIK.CFG", config("", "EDIT"));
  writeFile(users, "");
  fs::resize_file(users, kRecords * kRecordBytes);
  putRecord(users, 1, 1);
  putRecord(users, kRecords, 2);
  fault::backdate(users);
  const fault::Stamp before = fault::stampOf(users, false);

  const WatchedRun run = fault::watchZelvik(dir.path());
  EXPECT_EQ(run.output, bannerText());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.status, 0);
  const std::string bulletin = readFile(dir / "EDIT.BBS");
  EXPECT_NE(bulletin.find("\xB3@X1B%1999998 @X19"), std::string::npos) << "no default: every record but two";
  const std::size_t line = bulletin.find(" Line        ");
  const std::size_t fullScreen = bulletin.find(" Full-Screen ");
  ASSERT_NE(line, std::string::npos);
  ASSERT_NE(fullScreen, std::string::npos);
  EXPECT_EQ(bulletin.substr(line + 27, 6), "     1") << "the first record";
  EXPECT_EQ(bulletin.substr(fullScreen + 27, 6), "     1") << "the last record";
  EXPECT_TRUE(fault::stampOf(users, false) == before) << "the user file changed";
  expectSmallAndClean(run, "2,000,000 records");
}

}  // namespace
