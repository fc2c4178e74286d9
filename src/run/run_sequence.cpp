#include "run/run_sequence.h"

#include <new>

#include "bulletin/bulletin_writer.h"
#include "failure/run_end.h"
#include "host/host.h"
#include "input/user_file.h"
#include "run/command_line.h"

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kYellow = 14;

}  // namespace

host::FileId scanUserFile(const RunConfig& config, EditorTally& tally) {
  UserFileReader reader = openUserFile(config);
  const host::FileId userFile = reader.file.id();
  tally.recordCount = static_cast<float>(reader.recordCount);
  for (std::uint64_t k = 1; k <= reader.recordCount; ++k) {
    tallyRecord(tally, editorPreference(readUserRecord(reader, k)));
  }
  closeUserFile(reader);
  return userFile;
}

void runProgram(int argc, const char* const* argv) {
  startRun();
  try {
    // Answered without touching a file or the screen.
    if (const std::string answer = optionAnswer(argc, argv); !answer.empty()) endWithAnswer(answer);
    runSequence();
  } catch (const RunTimeError& error) {
    endRunWithError(error);
  } catch (const std::bad_alloc&) {
    endRunWithError(RunTimeError{ErrorNumber::outOfMemory, Location::outOfMemory});
  }
  endRun(0);
}

void runSequence() {
  host::clearScreen();
  host::writeColouredLine(kBannerTitle, kYellow, kBlack);
  host::writeColouredLine(kBannerNotice, kCyan, kBlack);

  const RunConfig config = loadRunConfig();
  EditorTally tally;
  const host::FileId userFile = scanUserFile(config, tally);
  // The bulletin is touched only once every number it shows is known, and
  // never when its name leads to a file the run has read.
  finishTally(tally);
  const std::string userFileName = config.userFilePrefix + kUserFileName;
  const InputFile inputs[] = {{config.file, kConfigName}, {userFile, userFileName}};
  writeBulletin(config, tally, inputs);
}
