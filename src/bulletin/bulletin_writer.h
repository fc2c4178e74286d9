// The bulletin display file: eight CR LF lines of "@X" colour codes, board
// control codes and code page 437 boxes and bars, 77 columns on the caller's
// screen.
#pragma once

#include <span>

#include "bulletin/text_output_file.h"
#include "input/run_config.h"
#include "stats/editor_tally.h"

// The eight lines into a file already open.
void writeBulletinLines(TextOutputFile& out, const EditorTally& tally);

// bulletinBase + ".BBS", created or replaced, unless the name leads to one of
// the files `inputs` the run has read.  Raises what opening, writing and
// closing the file can raise.
void writeBulletin(const RunConfig& config, const EditorTally& tally, std::span<const InputFile> inputs = {});
