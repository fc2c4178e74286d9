// The editor rows of the bulletin for tallies a small user file cannot give.
#include <gtest/gtest.h>

#include <string>

#include "bulletin/bulletin_writer.h"
#include "bulletin/text_output_file.h"
#include "host/host_files_fake.h"
#include "text_lines.h"

namespace {

namespace fake = host::fake;

// The reset keeps files of an earlier case out of this one. The file must be closed before its
// bytes are read, since the text waits in a buffer until then.
std::string bulletinFor(const EditorTally& tally) {
  fake::reset();
  TextOutputFile out;
  out.open("B.BBS", {});
  writeBulletinLines(out, tally, builtInFooter());
  out.close();
  return *fake::fileBytes("B.BBS");
}

// The "::" picks the two-argument helper, which this function's own name would otherwise hide.
std::vector<std::string> linesOf(const std::string& bulletin) {
  std::string unended;
  std::vector<std::string> lines = ::linesOf(bulletin, unended);
  EXPECT_EQ(unended, "") << "bytes after the last line end";
  return lines;
}

// The arrays go in editor order and are taken as given: nothing here derives percentages or bars
// from the counts.
EditorTally tallyOf(float records, std::array<float, 3> counts, std::array<float, 3> percents,
                    std::array<float, 3> bars) {
  EditorTally tally;
  tally.recordCount = records;
  tally.count = counts;
  tally.percent = percents;
  tally.barLength = bars;
  return tally;
}

// Spells the bytes out instead of sharing the writer's constants, so a wrong constant there shows
// as a difference. `count` and `percent` are finished fields, which lets a case pass one wider
// than its template; `bar` may be at most 36.
std::string row(const char* caption, const std::string& count, const std::string& percent, int bar) {
  return "@X0F\xDB@X07\xDB@X11\xDB@X10\xB3@X1B" + std::string(caption) + "@X19\xB3@X10\xB3@X1B" + count +
         " @X19\xB3@X10\xB3@X1B" + percent + " @X1A" + std::string(static_cast<std::size_t>(bar), '\xDF') +
         std::string(static_cast<std::size_t>(36 - bar), ' ') + " @X19\xB3@X11\xDB@X07\xDB@X08\xDB";
}

TEST(BulletinRows, ShowEachCountPercentageAndBar) {
  struct Case {
    const char* what;
    EditorTally tally;
    std::array<std::string, 3> rows;
  };
  // In the last case 99.9999008 rounds up to 100.00 though one record chose otherwise, and that
  // record's share rounds down to 0.00.
  const Case kCases[] = {
      {"an editor nobody chose: zero count, empty bar; the largest share: the full bar",
       tallyOf(2, {0, 2, 0}, {0, 100, 0}, {0, 36, 0}),
       {row(" No Default  ", "     0", "   0.00", 0), row(" Line        ", "     2", " 100.00", 36),
        row(" Full-Screen ", "     0", "   0.00", 0)}},
      {"two editors tied for the largest share",
       tallyOf(5, {2, 2, 1}, {40, 40, 20}, {35, 35, 17}),
       {row(" No Default  ", "     2", "  40.00", 35), row(" Line        ", "     2", "  40.00", 35),
        row(" Full-Screen ", "     1", "  20.00", 17)}},
      {"a count of a million is two characters wider than its field",
       tallyOf(1'000'001, {1'000'000, 1, 0}, {99.9999008f, 9.99999e-05f, 0}, {36, 0, 0}),
       {row(" No Default  ", "%1000000", " 100.00", 36), row(" Line        ", "     1", "   0.00", 0),
        row(" Full-Screen ", "     0", "   0.00", 0)}},
  };
  // The first case supplies the fixed lines, so the comparison below tells something only from the
  // second case on.
  const std::vector<std::string> reference = linesOf(bulletinFor(kCases[0].tally));
  for (const Case& c : kCases) {
    const std::vector<std::string> lines = linesOf(bulletinFor(c.tally));
    ASSERT_EQ(lines.size(), 8u) << c.what;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[3 + i], c.rows[i]) << c.what << ", row " << i + 1;
    // Nothing but the editor rows depends on the numbers.
    for (const std::size_t fixed : {0u, 1u, 2u, 6u, 7u}) EXPECT_EQ(lines[fixed], reference[fixed]) << c.what;
  }
  // 16 colour codes of 4 bytes, 77 columns, and the 2 characters by which "%1000000" overruns its
  // field: 64 + 77 + 2.
  EXPECT_EQ(linesOf(bulletinFor(kCases[2].tally))[3].size(), 143u);
}

}  // namespace
