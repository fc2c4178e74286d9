#include "failure/run_end.h"

#include <new>
#include <string>
#include <string_view>

#include "failure/failure_detail.h"
#include "failure/failure_report.h"
#include "failure/memory_reserve.h"
#include "host/host_console.h"
#include "host/system_log.h"

void startRun() {
  // Before anything is shown: a run that cannot even have its reserve ends
  // at once, quietly, with the status of "Out of memory".
  if (!reserveMemory()) host::exitProcess(static_cast<int>(ErrorNumber::outOfMemory));
  host::startConsole();
}

namespace {

// `lastWords` go to standard error once the console is given back.
[[noreturn]] void finishRun(std::uint16_t errorNumber, std::string_view lastWords) {
  if (errorNumber != 0 && host::standardInputIsConsole() && host::standardOutputIsConsole()) {
    host::writeStandardOutput("\r\nHit any key to return to system");
    host::waitForKey();
    host::writeStandardOutput("\r\n");
  }
  host::restoreConsole();
  if (!lastWords.empty()) host::writeStandardError(lastWords);
  host::exitProcess(errorNumber);
}

// A line for standard error, "zelvik: NAME: REASON" and LF, and in the
// system log too, so that a failed night or a warning is found there
// whatever became of the run's own output.  Where standard error is the
// journal already, the line itself carries its priority ("<3>" err, "<4>"
// warning) and is not written twice.  Gives the line as it goes to
// standard error.
std::string_view logged(std::string_view line, host::LogPriority priority, std::string_view report,
                        std::string& journalLine) {
  if (host::standardErrorIsTheSystemLog()) {
    try {
      journalLine = (priority == host::LogPriority::error ? "<3>" : "<4>") + std::string(line);
      return journalLine;
    } catch (const std::bad_alloc&) {
      return line;
    }
  }
  std::string_view message = line;
  if (message.starts_with(kProgramPrefix)) message.remove_prefix(kProgramPrefix.size());
  if (message.ends_with('\n')) message.remove_suffix(1);
  host::writeSystemLog(priority, message);
  // The report without the line ends that frame it on the console.
  while (report.starts_with("\r\n")) report.remove_prefix(2);
  while (report.ends_with("\r\n")) report.remove_suffix(2);
  if (!report.empty()) host::writeSystemLog(priority, report);
  return line;
}

}  // namespace

void endRunWithError(const RunTimeError& error) {
  const FailureReport report(error);
  host::writeStandardOutput(report.text());
  // Where even the line is more memory than the run has left, the words of a
  // run out of memory stand in for it.
  std::string line;
  std::string_view detail = kNoMemoryLeft;
  try {
    line = failureDetail(error);
    detail = line;
  } catch (const std::bad_alloc&) {
  }
  std::string journalLine;
  detail = logged(detail, host::LogPriority::error, report.text(), journalLine);
  // On the screen of the report the line comes last, after the key, so that
  // the screen of the run is as it always was.
  if (host::standardErrorSharesTheConsole()) finishRun(static_cast<std::uint16_t>(error.errorNumber), detail);
  host::writeStandardError(detail);
  endRun(static_cast<std::uint16_t>(error.errorNumber));
}

void endCompleteRun(std::string_view warning) {
  std::string journalLine;
  if (!warning.empty()) warning = logged(warning, host::LogPriority::warning, {}, journalLine);
  finishRun(0, warning);
}

void endWithAnswer(std::string_view answer) {
  const std::string failure = host::writeStandardOutputChecked(answer);
  if (!failure.empty()) host::writeStandardError("zelvik: standard output: " + failure + "\n");
  host::restoreConsole();
  host::exitProcess(failure.empty() ? 0 : 1);
}

void endWithRefusal(std::string_view line) {
  host::writeStandardError(line);
  host::restoreConsole();
  host::exitProcess(2);
}

void endRun(std::uint16_t errorNumber) { finishRun(errorNumber, {}); }
