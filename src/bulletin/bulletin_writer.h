// The bulletin display file: eight CR LF lines of "@X" colour codes, board
// control codes and code page 437 boxes and bars, 77 columns on the caller's
// screen.
#pragma once

#include <span>
#include <string_view>

#include "bulletin/footer.h"
#include "bulletin/text_output_file.h"
#include "stats/editor_tally.h"

// The eight lines into a file already open, `footer`'s two texts (13 bytes
// each) in the last.
void writeBulletinLines(TextOutputFile& out, const EditorTally& tally, const Footer& footer);

// `base` + ".BBS", created or replaced, unless the name leads to one of the
// files `inputs` the run has read (a caller with none says so).  Raises
// what opening, writing and closing the file can raise.
void writeBulletin(std::string_view base, const EditorTally& tally, const Footer& footer,
                   std::span<const InputFile> inputs);
