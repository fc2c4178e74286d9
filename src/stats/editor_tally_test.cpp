/*
 * Checks the tally code by comparing singles as bit patterns, so a result one rounding step away
 * fails. A table of worked examples pins percentages, scale and bars. A reference built on 128-bit
 * integers then recomputes the same chain, percentages first, then the scale from the largest,
 * then the bars, and is compared with finishTally over small files exhaustively and large ones at
 * random. A last table covers inputs for which a division must fail, and checks what the raised
 * error says.
 */
#include "stats/editor_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "failure/run_time_error.h"
#include "raised_error.h"

namespace {

using Slots = std::array<float, 3>;

// Bit patterns, so that -0 against 0 or a neighbouring single is a failure.
std::array<std::uint32_t, 3> bits(const Slots& slots) {
  return {std::bit_cast<std::uint32_t>(slots[0]), std::bit_cast<std::uint32_t>(slots[1]),
          std::bit_cast<std::uint32_t>(slots[2])};
}

// Passes an empty CountedFile, so this suits only inputs for which finishTally returns; the
// failure test calls finishTally itself because it needs a file name and size.
EditorTally finished(float recordCount, const Slots& count) {
  EditorTally tally;
  tally.recordCount = recordCount;
  tally.count = count;
  finishTally(tally, {});
  return tally;
}

TEST(TallyRecordTest, CountsOnlyTheThreeEditorValues) {
  EditorTally tally;
  // Besides the neighbours -1 and 3, both ends of the 16-bit range are here, since a value used as
  // an index unchecked would write far outside the three slots.
  const std::int16_t values[] = {0, 2, 1, 7, 0, -1, 3, 2, 32767, -32768, 0};
  for (const std::int16_t value : values) tallyRecord(tally, value);
  EXPECT_EQ(bits(tally.count), bits({3, 1, 2}));
  // The record count is the file's, not the number of counted records.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(tally.recordCount), 0u);
}

struct TallyCase {
  float recordCount;
  Slots count;
  Slots percent;
  float barScale;
  Slots barLength;
};

// Percentages and scales are written as the singles they must be, to nine
// significant digits, which names one single each.
const TallyCase kTallyCases[] = {
    {1, {1, 0, 0}, {100, 0, 0}, 2.77777767f, {36, 0, 0}},
    {4, {1, 1, 1}, {25, 25, 25}, 0.694444418f, {36, 36, 36}},
    // The scale rounded up, so the largest share gets 35; a quotient rounded
    // to single before the floor would give 36.
    {3, {1, 1, 1}, {33.3333321f, 33.3333321f, 33.3333321f}, 0.92592591f, {35, 35, 35}},
    {10, {5, 3, 2}, {50, 30, 20}, 1.38888884f, {36, 21, 14}},
    // Single rounding before the floor would give 9, 18, 36.
    {7, {1, 2, 4}, {14.2857141f, 28.5714283f, 57.1428566f}, 1.58730161f, {8, 17, 35}},
    // Two slots tied for the largest share, scale rounded up.
    {5, {2, 2, 1}, {40, 40, 20}, 1.11111116f, {35, 35, 17}},
    // Two slots tied, scale rounded down.
    {2, {1, 1, 0}, {50, 50, 0}, 1.38888884f, {36, 36, 0}},
    {200, {1, 0, 199}, {0.5f, 0, 99.5f}, 2.76388884f, {0, 0, 36}},
    // One record holds another value: the shares do not add up to 100.
    {12, {2, 5, 4}, {16.666666f, 41.6666679f, 33.3333321f}, 1.1574074f, {14, 36, 28}},
    {4, {2, 1, 0}, {50, 25, 0}, 1.38888884f, {36, 18, 0}},
    // The largest user file: one record in 2,097,151 and all the others.
    {2097151, {1, 2097150, 0}, {4.76837385e-05f, 99.9999542f, 0}, 2.77777648f, {0, 36, 0}},
};

TEST(FinishTallyTest, WorkedExamples) {
  for (const TallyCase& c : kTallyCases) {
    SCOPED_TRACE(testing::Message() << "N=" << c.recordCount << " counts " << c.count[0] << "," << c.count[1]
                                    << "," << c.count[2]);
    const EditorTally tally = finished(c.recordCount, c.count);
    EXPECT_EQ(bits(tally.percent), bits(c.percent));
    // The table has no column for the maximum; it is taken from the row's expected percentages.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tally.maxPercent),
              std::bit_cast<std::uint32_t>(*std::max_element(c.percent.begin(), c.percent.end())));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(tally.barScale), std::bit_cast<std::uint32_t>(c.barScale));
    EXPECT_EQ(bits(tally.barLength), bits(c.barLength));
  }
}

// The exact reference: whole-number arithmetic on significands, rounding once.
__extension__ typedef unsigned __int128 Wide;

// numerator / denominator * 2^scale, rounded to the nearest single, ties to even.
float roundToSingle(Wide numerator, Wide denominator, int scale) {
  // Zero has to leave here: doubling it in the second loop below would never reach the bound.
  if (numerator == 0) return 0;
  // The two loops bring the quotient into the range from 2^23 up to, but not including, 2^24, so
  // its whole part has exactly the 24 bits of a single. Each doubling is made good in scale. For
  // 100 / 3 the numerator is doubled 18 times to 26214400, and the quotient is 8738133 with rest
  // 1, which gives 8738133 * 2^-18, or 33.3333321.
  while (numerator >= denominator << 24) {
    denominator <<= 1;
    ++scale;
  }
  while (numerator < denominator << 23) {
    numerator <<= 1;
    --scale;
  }
  Wide significand = numerator / denominator;
  const Wide twiceRest = 2 * (numerator % denominator);
  // Comparing twice the rest with the denominator tells below, at or above one half without a
  // fraction. Rounding up may give 2^24, which a single still holds exactly.
  if (twiceRest > denominator || (twiceRest == denominator && (significand & 1) != 0)) ++significand;
  return std::ldexp(static_cast<float>(significand), scale);
}

struct Significand {
  Wide value;
  int scale;  // the single is value * 2^scale
};

Significand significandOf(float single) {
  int exponent = 0;
  const float fraction = std::frexp(single, &exponent);
  // frexp gives a fraction from 0.5 up to 1, so 24 more bits make it a whole number and nothing is
  // lost: 1.0 becomes 8388608 * 2^-23. Zero gives value 0.
  return {static_cast<Wide>(std::ldexp(fraction, 24)), exponent - 24};
}

// Needs a record count above 0 and at least one count above 0; otherwise roundToSingle would loop
// forever on a zero denominator, or the bar division would divide by zero.
EditorTally referenceTally(std::uint32_t recordCount, const std::array<std::uint32_t, 3>& count) {
  EditorTally tally;
  tally.recordCount = static_cast<float>(recordCount);
  for (std::size_t i = 0; i < 3; ++i) {
    tally.count[i] = static_cast<float>(count[i]);
    tally.percent[i] = roundToSingle(Wide{count[i]} * 100, recordCount, 0);
  }
  tally.maxPercent = std::max({tally.percent[0], tally.percent[1], tally.percent[2]});
  const Significand maxPercent = significandOf(tally.maxPercent);
  // Starts from the maximum already rounded to single, not from the exact share, because each
  // stage works on the stored result of the one before.
  tally.barScale = roundToSingle(maxPercent.value, 36, maxPercent.scale);
  const Significand barScale = significandOf(tally.barScale);
  for (std::size_t i = 0; i < 3; ++i) {
    const Significand percent = significandOf(tally.percent[i]);
    // The shift goes to whichever side keeps both operands whole, so the division floors the exact
    // quotient. With one record of three, percent is 8738133 * 2^-18 and the scale 15534459 *
    // 2^-24; the shift is 6, and 559240512 / 15534459 is just under 36, so the bar is 35.
    const int shift = percent.scale - barScale.scale;
    const Wide whole =
        shift >= 0 ? (percent.value << shift) / barScale.value : percent.value / (barScale.value << -shift);
    tally.barLength[i] = static_cast<float>(whole);
  }
  return tally;
}

void expectSameAsReference(std::uint32_t recordCount, const std::array<std::uint32_t, 3>& count,
                           int& failures) {
  const EditorTally expected = referenceTally(recordCount, count);
  const EditorTally actual = finished(expected.recordCount, expected.count);
  if (bits(actual.percent) != bits(expected.percent) ||
      std::bit_cast<std::uint32_t>(actual.barScale) != std::bit_cast<std::uint32_t>(expected.barScale) ||
      bits(actual.barLength) != bits(expected.barLength)) {
    ADD_FAILURE() << "N=" << recordCount << " counts " << count[0] << "," << count[1] << "," << count[2]
                  << ": bars " << actual.barLength[0] << "," << actual.barLength[1] << ","
                  << actual.barLength[2] << " expected " << expected.barLength[0] << ","
                  << expected.barLength[1] << "," << expected.barLength[2];
    ++failures;
  }
}

TEST(FinishTallyTest, MatchesExactArithmeticForEverySmallFile) {
  int failures = 0;
  // The limit is looked at only between file sizes, so one size may report more than ten failures.
  // Sums below n are included, standing for records with other values.
  for (std::uint32_t n = 1; n <= 40 && failures < 10; ++n) {
    for (std::uint32_t a = 0; a <= n; ++a) {
      for (std::uint32_t b = 0; a + b <= n; ++b) {
        for (std::uint32_t c = 0; a + b + c <= n; ++c) {
          if (a + b + c > 0) expectSameAsReference(n, {a, b, c}, failures);
        }
      }
    }
  }
}

TEST(FinishTallyTest, MatchesExactArithmeticForRandomFiles) {
  std::mt19937 random(20240611);
  auto upTo = [&random](std::uint32_t most) {
    return std::uniform_int_distribution<std::uint32_t>(0, most)(random);
  };
  int failures = 0;
  for (int round = 0; round < 200000 && failures < 10; ++round) {
    // At most 2097151 records, well under 2^24, so every count converts to float exactly.
    const std::uint32_t n = 1 + upTo(2097150);
    std::array<std::uint32_t, 3> count{};
    count[0] = upTo(n);
    // Drawing from what is left keeps the sum within n.
    count[1] = upTo(n - count[0]);
    switch (round % 4) {
      case 0: count[2] = upTo(n - count[0] - count[1]); break;
      case 1: count[2] = n - count[0] - count[1]; break;                      // every record counted
      case 2: count[2] = std::min(count[1], n - count[0] - count[1]); break;  // often a tie
      default: {  // nearly every record in one slot
        const std::uint32_t few = upTo(std::min<std::uint32_t>(3, n));
        count = {few, n - few, 0};
      }
    }
    // The draws favour the first slots; shuffling lets the large, tied and empty counts fall in
    // any slot.
    std::shuffle(count.begin(), count.end(), random);
    if (count[0] + count[1] + count[2] > 0) expectSameAsReference(n, count, failures);
  }
}

struct FailureCase {
  const char* what;
  float recordCount;
  Slots count;
  std::uint64_t bytes;  // of the user file
  ErrorNumber errorNumber;
  Location location;
  const char* reason;
};

// The rows separate 0 / 0, an overflow, from a nonzero number over 0, a division by zero. In the
// third row the percentages are all 0 / 5 = 0, so the scale is 0 and the failure comes only at the
// first bar.
const FailureCase kFailureCases[] = {
    {"empty user file: 0 * 100 / 0",
     0,
     {0, 0, 0},
     1023,
     ErrorNumber::overflow,
     Location::percent,
     "no user records (1,023 bytes)"},
    {"a file of one byte",
     0,
     {0, 0, 0},
     1,
     ErrorNumber::overflow,
     Location::percent,
     "no user records (1 byte)"},
    {"no record counted: 0 / 0",
     5,
     {0, 0, 0},
     5120,
     ErrorNumber::overflow,
     Location::barLength,
     "holds no record with editor 0, 1 or 2"},
    {"a count without records: 100 / 0",
     0,
     {1, 0, 0},
     0,
     ErrorNumber::divisionByZero,
     Location::percent,
     "no user records (0 bytes)"},
};

TEST(FinishTallyTest, FailsWhereTheDivisionFailsAsAFailureOfTheUserFile) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.what);
    EditorTally tally;
    tally.recordCount = c.recordCount;
    tally.count = c.count;
    const std::optional<RunTimeError> error = raisedBy([&] {
      finishTally(tally, {"BBS/USERS.DAT", c.bytes});
    });
    // Must be an ASSERT, as the lines below read the optional.
    ASSERT_TRUE(error) << "finishTally returned";
    EXPECT_EQ(error->errorNumber, c.errorNumber);
    EXPECT_EQ(error->location, c.location);
    EXPECT_EQ(error->role, FileRole::userFile);
    EXPECT_EQ(error->name, "BBS/USERS.DAT");
    EXPECT_EQ(error->reason, c.reason);
  }
}

}  // namespace
