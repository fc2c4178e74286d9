#include "stats/editor_tally.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "failure/run_time_error.h"

// Every quotient below is formed in double precision from the stored singles
// and rounded to single only where it is stored.  Single-precision evaluation
// would give different bars (three records of 0, 1 and 2 would get 36 cells
// each instead of 35), so the double step matters.  It is also exact enough:
// the double never rounds a quotient across a midpoint between two singles,
// nor onto the whole number above it before the floor of a bar length.
// FinishTallyTest.MatchesExactArithmeticForEverySmallFile and
// ...ForRandomFiles (editor_tally_test.cpp) check this against exact
// arithmetic.
namespace {

// Why the counts cannot be had: a file without a whole record has no shares,
// and one without a record of editor 0, 1 or 2 no scale for its bars.
std::string whyNot(Location location, const CountedFile& source) {
  if (location == Location::percent) {
    std::string why =
        "no user records (" + groupedDigits(source.bytes) + (source.bytes == 1 ? " byte)" : " bytes)");
    // Most often line 2 names the wrong file: the sysop must hear of the
    // file the run has left behind.
    if (!source.made.empty())
      why += ": it was missing, so Zelvik made it empty as " + std::string(source.made);
    return why;
  }
  return "holds no record with editor 0, 1 or 2";
}

// Division where it happens, so a failure names its own step.  0 / 0 is an
// invalid operation and counts as an overflow.
double quotient(double dividend, double divisor, Location location, const CountedFile& source) {
  if (divisor == 0) {
    raiseRunTimeError(dividend == 0 ? ErrorNumber::overflow : ErrorNumber::divisionByZero, location,
                      {FileRole::userFile, source.name}, whyNot(location, source));
  }
  return dividend / divisor;
}

float storeSingle(double value, Location location, const CountedFile& source) {
  const auto stored = static_cast<float>(value);
  if (std::isinf(stored)) {
    raiseRunTimeError(ErrorNumber::overflow, location, {FileRole::userFile, source.name},
                      whyNot(location, source));
  }
  return stored;
}

}  // namespace

void tallyRecord(EditorTally& tally, std::int16_t editorPreference) {
  if (editorPreference >= 0 && editorPreference < static_cast<std::int16_t>(tally.count.size())) {
    tally.count[static_cast<std::size_t>(editorPreference)] += 1;
  }
}

void finishTally(EditorTally& tally, const CountedFile& source) {
  for (std::size_t i = 0; i < tally.count.size(); ++i) {
    // count * 100 is a whole number below 2^31: exact in double.
    tally.percent[i] = storeSingle(
        quotient(static_cast<double>(tally.count[i]) * 100, tally.recordCount, Location::percent, source),
        Location::percent, source);
  }

  // Strictly greater, so the first of equal shares is the maximum.
  tally.maxPercent = tally.percent[0];
  for (std::size_t i = 1; i < tally.percent.size(); ++i) {
    if (tally.percent[i] > tally.maxPercent) tally.maxPercent = tally.percent[i];
  }

  tally.barScale = storeSingle(quotient(tally.maxPercent, kFullBar, Location::barScale, source),
                               Location::barScale, source);

  for (std::size_t i = 0; i < tally.percent.size(); ++i) {
    tally.barLength[i] =
        storeSingle(std::floor(quotient(tally.percent[i], tally.barScale, Location::barLength, source)),
                    Location::barLength, source);
  }
}
