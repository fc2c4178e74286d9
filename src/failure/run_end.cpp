#include "failure/run_end.h"

#include "failure/failure_detail.h"
#include "failure/failure_report.h"
#include "failure/memory_reserve.h"
#include "host/host.h"

void startRun() {
  // Before anything is shown: a run that cannot even have its reserve ends
  // at once, quietly, with the status of "Out of memory".
  if (!reserveMemory()) host::exitProcess(static_cast<int>(ErrorNumber::outOfMemory));
  host::startConsole();
}

void endRunWithError(const RunTimeError& error) {
  const FailureReport report(error);
  host::writeStandardOutput(report.text());
  // On a screen it shares with the report the line would only repeat it.
  if (!host::standardErrorSharesTheConsole()) host::writeStandardError(failureDetail(error));
  endRun(static_cast<std::uint16_t>(error.errorNumber));
}

void endRun(std::uint16_t errorNumber) {
  if (errorNumber != 0 && host::standardInputIsConsole() && host::standardOutputIsConsole()) {
    host::writeStandardOutput("\r\nHit any key to return to system");
    host::waitForKey();
    host::writeStandardOutput("\r\n");
  }
  host::restoreConsole();
  host::exitProcess(errorNumber);
}
