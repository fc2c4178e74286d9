#include "failure/run_end.h"

#include "failure/failure_report.h"
#include "host/host.h"

void startRun() { host::startConsole(); }

void endRunWithError(const RunTimeError& error) {
  host::writeStandardOutput(failureReport(error));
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
