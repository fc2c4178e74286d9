/*
 * Lays a tally and a footer out as one framed screen, top to bottom, and sends it piece by piece
 * to a TextOutputFile. Only the editor rows take numbers from the tally, and only the last line
 * takes the footer. Widths are counted by hand so that the right edge lines up; colour codes add
 * bytes but no columns. writeBulletin puts this layout between open and close, while
 * writeBulletinLines needs a file already open and leaves it open.
 */
#include "bulletin/bulletin_writer.h"

#include <string>

#include "build_info.h"
#include "bulletin/editor_captions.h"
#include "bulletin/numeric_field.h"
#include "bulletin/text_output_file.h"

namespace {

// Code page 437 characters of the frame, the boxes and the bars.
constexpr char kVertical = '\xB3';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kHorizontal = '\xC4';
constexpr char kBottomRight = '\xD9';
constexpr char kTopLeft = '\xDA';
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';

// `count` must not be negative: the cast would turn it into a huge size and std::string would
// throw.
std::string run(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }

std::string piece(std::string_view colour, char c) { return std::string(colour) + c; }

}  // namespace

void writeBulletinLines(TextOutputFile& out, const EditorTally& tally, const Footer& footer) {
  const std::string leftEdge = piece("@X0F", kFullBlock) + piece("@X07", kFullBlock);
  const std::string rightEdge =
      piece("@X11", kFullBlock) + piece("@X07", kFullBlock) + piece("@X08", kFullBlock);

  out.writeLine("@X0F@MOREOFF@@BREAKON@@CLS@");

  out.write(piece("@X0F", kFullBlock) + "@X7F" + run(kUpperHalf, 28));
  out.write("@X71 Callers By Editor @X7F" + run(kUpperHalf, 28));
  out.writeLine(piece("@X08", kFullBlock));

  out.write(leftEdge + piece("@X11", kFullBlock));
  out.write(piece("@X10", kTopLeft) + "@X1F Editor ");
  out.write("@X10" + run(kHorizontal, 5) + piece("@X19", kTopRight));
  out.write(piece("@X10", kTopLeft) + "@X1F Users " + piece("@X19", kTopRight));
  // 27 + 18 columns, as wide as the cell below: 7 for the percentage, a blank, 36 for the bar and
  // a blank.
  out.write(piece("@X10", kTopLeft) + run(kHorizontal, 27) + "@X1F % of Total Users ");
  out.write(piece("@X19", kTopRight));
  out.writeLine(rightEdge);

  for (std::size_t i = 0; i < kEditorCaptions.size(); ++i) {
    const int bar = static_cast<int>(tally.barLength[i]);
    out.write(leftEdge);
    out.write(piece("@X11", kFullBlock) + piece("@X10", kVertical));
    out.write("@X1B" + std::string(kEditorCaptions[i]) + piece("@X19", kVertical));
    out.write(piece("@X10", kVertical) + "@X1B");
    out.write(formatNumericField("######", tally.count[i]));
    out.write(piece(" @X19", kVertical) + piece("@X10", kVertical) + "@X1B");
    out.write(formatNumericField("####.##", tally.percent[i]));
    out.write(" @X1A" + run(kUpperHalf, bar));
    // Blanks make up what the bar leaves free, 19 after a bar of 17, so `bar` must lie between 0
    // and kFullBar.
    out.write(run(' ', kFullBar - bar) + piece(" @X19", kVertical));
    out.writeLine(rightEdge);
  }

  out.write(leftEdge + piece("@X11", kFullBlock));
  out.write(piece("@X10", kBottomLeft) + "@X19" + run(kHorizontal, 13) + kBottomRight);
  out.write(piece("@X10", kBottomLeft) + "@X19" + run(kHorizontal, 7) + kBottomRight);
  out.write(piece("@X10", kBottomLeft) + "@X19" + run(kHorizontal, 45) + kBottomRight);
  out.writeLine(rightEdge);

  out.write(piece("@X0F", kFullBlock) + "@X78" + run(kLowerHalf, 15));
  // The footer's 45 columns hold the title's 11.
  static_assert(sizeof kZelvikTitle == 12);
  // 1 + 11 + 3 + 13 + 3 + 13 + 1 = 45 columns, which holds only when both texts come already
  // padded to 13 bytes.
  out.write(std::string("@X70 ") + kZelvikTitle + " * " + footer.name + " * " + footer.phone + " @X78");
  out.writeLine(run(kLowerHalf, 15) + piece("@X08", kFullBlock));
}

void writeBulletin(std::string_view base, const EditorTally& tally, const Footer& footer,
                   std::span<const InputFile> inputs) {
  TextOutputFile out;
  out.open(std::string(base) + ".BBS", inputs);
  writeBulletinLines(out, tally, footer);
  // Puts a newly made file in place; if something raises before this, the destructor drops that
  // file and the old bulletin stays.
  out.close();
}
