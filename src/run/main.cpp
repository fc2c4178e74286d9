// zelvik: counts the board's users by editor preference and writes the
// bulletin that shows the split to callers.
#include <new>

#include "failure/run_end.h"
#include "host/host.h"
#include "run/command_line.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  startRun();
  try {
    // Answered without touching a file or the screen.
    if (const std::string answer = optionAnswer(argc, argv); !answer.empty()) {
      host::writeStandardOutput(answer);
      endRun(0);
    }
    runSequence();
  } catch (const RunTimeError& error) {
    endRunWithError(error);
  } catch (const std::bad_alloc&) {
    endRunWithError(RunTimeError{ErrorNumber::outOfMemory, Location::outOfMemory});
  }
  endRun(0);
}
