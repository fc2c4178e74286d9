#include "run/run_sequence.h"

#include "bulletin/bulletin_writer.h"
#include "host/host.h"
#include "input/run_config.h"
#include "input/user_file.h"
#include "run/editor_captions.h"
#include "stats/editor_tally.h"

namespace {

constexpr int kBlack = 0;
constexpr int kCyan = 3;
constexpr int kYellow = 14;

}  // namespace

void runSequence() {
  const EditorCaptions& captions = kEditorCaptions;
  host::clearScreen();
  host::writeColouredLine(kBannerTitle, kYellow, kBlack);
  host::writeColouredLine(kBannerNotice, kCyan, kBlack);

  const RunConfig config = loadRunConfig();
  EditorTally tally;
  scanUserFile(config, tally);
  // The bulletin is touched only once every number it shows is known.
  finishTally(tally);
  writeBulletin(config, captions, tally);
}
