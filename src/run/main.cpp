// zelvik: counts the board's users by editor preference and writes the
// bulletin that shows the split to callers.  Takes no arguments.
#include <new>

#include "failure/run_end.h"
#include "run/run_sequence.h"

int main() {
  startRun();
  try {
    runSequence();
  } catch (const RunTimeError& error) {
    endRunWithError(error);
  } catch (const std::bad_alloc&) {
    endRunWithError(RunTimeError{ErrorNumber::outOfMemory, Location::outOfMemory});
  }
  endRun(0);
}
