// How fast the user-file scan runs, against two bare loops of the same bytes.
//
//   scan_bench [RECORDS [DIRECTORY]]     (default 2,000,000 records in $TMPDIR or /tmp)
//
// Writes a user file of RECORDS records, then scans it end to end the way a
// run does, reads it with a plain loop of 1024-byte positioned reads, one a
// record, and with a plain loop of 64 KiB positioned reads, in turns, 7
// times each: a machine that slows down or speeds up meanwhile slows all
// three alike.  Reports the median records per second of each, the median
// of the 7 ratios of the scan to each loop, and the peak resident memory
// after a scan of 1,000 records and after the full scans.  The user file
// lives in a directory of its own, made fresh inside DIRECTORY, named first
// in the output and removed at the end, so that no file of another program
// (a USERS.DAT in /tmp) is overwritten or deleted.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "failure/run_time_error.h"
#include "input/user_file.h"
#include "raised_error.h"
#include "run/run_sequence.h"
#include "stats/editor_tally.h"
#include "user_records.h"

namespace {

long peakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A directory made for this run alone; removed with everything in it when
// the run ends, however it ends.
std::string benchDirectory;

void removeBenchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(benchDirectory, ignored);
}

std::string makeBenchDirectory(const std::string& parent) {
  std::string name = parent + "/scan_bench.XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(name.c_str());
    std::exit(1);
  }
  benchDirectory = pattern.data();
  std::atexit(removeBenchDirectory);
  return benchDirectory;
}

constexpr off_t kRecord = kRecordBytes;
constexpr off_t kEditorField = kEditorFieldOffset;

void makeUserFile(const std::string& path, long records) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, records * kRecord) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  for (long k = 0; k < records; ++k) {
    const std::string value = editorField(static_cast<std::int16_t>(k % 3));
    if (::pwrite(fd, value.data(), 2, k * kRecord + kEditorField) != 2) std::exit(1);
  }
  ::close(fd);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double secondsOf(void (*work)(const std::string&), const std::string& directory) {
  const auto start = std::chrono::steady_clock::now();
  work(directory);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void scan(const std::string& directory) {
  EditorTally tally;
  const std::optional<RunTimeError> error = raisedBy([&] {
    scanUserFile(RunConfig{directory + "/", directory + "/EDITORS", {}, {}, {}}, tally);
  });
  if (error) {
    // Out through std::exit, so that the directory is removed.
    std::fprintf(stderr, "scan_bench: the scan failed with run-time error %d\n",
                 static_cast<int>(error->errorNumber));
    std::exit(1);
  }
  if (tally.count[0] + tally.count[1] + tally.count[2] != tally.recordCount) std::exit(2);
}

// The editor field of each record, read one record at a time.
void recordLoop(const std::string& directory) {
  const int fd = ::open((directory + "/USERS.DAT").c_str(), O_RDONLY);
  unsigned char record[kRecordBytes];
  long sum = 0;
  for (off_t offset = 0; ::pread(fd, record, sizeof record, offset) == sizeof record; offset += kRecord) {
    sum += editorPreferenceAt(record);
  }
  ::close(fd);
  if (sum < 0) std::exit(2);
}

// The same, 64 records at a time.
void blockLoop(const std::string& directory) {
  constexpr std::size_t kRecords = 64;
  const int fd = ::open((directory + "/USERS.DAT").c_str(), O_RDONLY);
  static unsigned char block[kRecords * kRecordBytes];
  long sum = 0;
  off_t offset = 0;
  for (ssize_t read; (read = ::pread(fd, block, sizeof block, offset)) >= kRecord; offset += read) {
    read -= read % kRecord;
    for (ssize_t at = 0; at < read; at += kRecord) sum += editorPreferenceAt(block + at);
  }
  ::close(fd);
  if (sum < 0) std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 2'000'000;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string parent = argc > 2 ? argv[2] : tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const std::string directory = makeBenchDirectory(parent);
  const std::string path = directory + "/USERS.DAT";
  std::printf("directory                %s (removed at the end)\n", directory.c_str());
  std::fflush(stdout);

  makeUserFile(path, 1000);
  scan(directory);
  const long smallPeak = peakKilobytes();

  makeUserFile(path, records);
  recordLoop(directory);  // warms the page cache, so that every loop reads from memory
  constexpr int kTurns = 7;
  std::vector<double> scanSeconds, recordSeconds, blockSeconds, toRecords, toBlocks;
  for (int turn = 0; turn < kTurns; ++turn) {
    scanSeconds.push_back(secondsOf(scan, directory));
    recordSeconds.push_back(secondsOf(recordLoop, directory));
    blockSeconds.push_back(secondsOf(blockLoop, directory));
    toRecords.push_back(scanSeconds.back() / recordSeconds.back());
    toBlocks.push_back(scanSeconds.back() / blockSeconds.back());
  }
  const long largePeak = peakKilobytes();

  const auto line = [records](const char* what, const std::vector<double>& seconds) {
    const double middle = median(seconds);
    std::printf("%-24s %9.0f records/s (median %.3f s)\n", what, static_cast<double>(records) / middle,
                middle);
  };
  std::printf("records                  %ld, read %d times by each in turn\n", records, kTurns);
  line("scan", scanSeconds);
  line("bare loop, 1 KiB reads", recordSeconds);
  line("bare loop, 64 KiB reads", blockSeconds);
  std::printf("scan / 1 KiB loop        %.2f of its time (median of the %d turns)\n", median(toRecords),
              kTurns);
  std::printf("scan / 64 KiB loop       %.2f of its time (median of the %d turns)\n", median(toBlocks),
              kTurns);
  std::printf("peak memory              %ld KiB after 1,000 records, %ld KiB after %ld\n", smallPeak,
              largePeak, records);
}
