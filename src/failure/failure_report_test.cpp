#include "failure/failure_report.h"

#include <gtest/gtest.h>

#include "failure/run_time_error.h"

namespace {

TEST(RunTimeMessage, HasTheTextOfEveryErrorTheProgramCanMeet) {
  const std::pair<std::uint16_t, const char*> kMessages[] = {
      {6, "Overflow"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {14, "Out of string space"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {27, "Out of paper"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const auto& [number, message] : kMessages) EXPECT_EQ(runTimeMessage(number), message) << number;
}

TEST(RunTimeMessage, CallsANumberWithoutAnEntryUnprintable) {
  const std::uint16_t kWithout[] = {0, 1, 5, 12, 52, 63, 77, 255, 65535};
  for (const std::uint16_t number : kWithout) {
    EXPECT_EQ(runTimeMessage(number), "Unprintable error") << number;
  }
}

TEST(FailureReport, FramesTheMessageAndTheLocationByLineEnds) {
  EXPECT_EQ(FailureReport(RunTimeError{ErrorNumber::fileNotFound, Location::openConfig}).text(),
            "\r\nFile not found in module ZELVIK10 at address 0E4B:0041\r\n");
  // Upper-case hexadecimal digits, leading zeros kept.
  EXPECT_EQ(FailureReport(RunTimeError{ErrorNumber::diskFull, Location::writeBulletinBlock}).text(),
            "\r\nDisk full in module ZELVIK10 at address 0E4B:01F3\r\n");
  EXPECT_EQ(FailureReport(RunTimeError{static_cast<ErrorNumber>(200), Location::percent}).text(),
            "\r\nUnprintable error in module ZELVIK10 at address 0E4B:0152\r\n");
}

}  // namespace
