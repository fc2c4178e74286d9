#include "failure/run_end.h"

#include <new>
#include <string>
#include <string_view>

#include "failure/failure_detail.h"
#include "failure/failure_report.h"
#include "failure/memory_reserve.h"
#include "failure/remedy.h"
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

// Lines for standard error that are in the system log at err as well, so
// that a failed night or a bulletin that callers will not see is found there
// whatever became of the run's own output; the report too, without the line
// ends that frame it on the console.  Gives the lines as they go to
// standard error.
std::string_view logged(std::string_view lines, std::string& journalLines, std::string_view report = {}) {
  while (report.starts_with("\r\n")) report.remove_prefix(2);
  while (report.ends_with("\r\n")) report.remove_suffix(2);
  return host::loggedAtErr(lines, journalLines, report);
}

}  // namespace

void endRunWithError(const RunTimeError& error) {
  const FailureReport report(error);
  host::writeStandardOutput(report.text());
  // The detail line, then what to do about it.  Where even those are more
  // memory than the run has left, the words of a run out of memory stand in
  // for them.
  std::string lines;
  std::string_view detail = kNoMemoryLines;
  try {
    if (error.role != FileRole::none) {
      lines = failureDetail(error) + remedyLine(error.errorNumber, error.role);
      detail = lines;
    }
  } catch (const std::bad_alloc&) {
  }
  std::string journalLines;
  detail = logged(detail, journalLines, report.text());
  // On the screen of the report the lines come last, after the key, so that
  // the screen of the run is as it always was.
  if (host::standardErrorSharesTheConsole()) finishRun(static_cast<std::uint16_t>(error.errorNumber), detail);
  host::writeStandardError(detail);
  endRun(static_cast<std::uint16_t>(error.errorNumber));
}

void endCompleteRun(std::string_view warning) {
  std::string journalLines;
  if (!warning.empty()) warning = logged(warning, journalLines);
  finishRun(0, warning);
}

void endWithAnswer(std::string_view answer) {
  const std::string failure = host::writeStandardOutputChecked(answer);
  if (!failure.empty()) {
    const std::string line = "zelvik: standard output: " + failure + "\n";
    std::string journalLines;
    host::writeStandardError(logged(line, journalLines));
  }
  host::restoreConsole();
  host::exitProcess(failure.empty() ? 0 : 1);
}

void endWithRefusal(std::string_view line) {
  std::string journalLines;
  host::writeStandardError(logged(line, journalLines));
  host::restoreConsole();
  host::exitProcess(2);
}

void endRun(std::uint16_t errorNumber) { finishRun(errorNumber, {}); }
