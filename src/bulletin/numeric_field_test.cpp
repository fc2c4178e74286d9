#include "bulletin/numeric_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <tuple>

namespace {

constexpr std::string_view kCount = "######";
constexpr std::string_view kPercent = "####.##";

struct FieldCase {
  float value;
  std::string_view count;    // through "######"
  std::string_view percent;  // through "####.##"
};

// Values are written as the exact singles they stand for.
const FieldCase kWorkedExamples[] = {
    {0, "     0", "   0.00"},
    {1, "     1", "   1.00"},
    {2.5f, "     3", "   2.50"},  // ties go away from zero, not to even
    {0.5f, "     1", "   0.50"},
    {0.125f, "     0", "   0.13"},
    {12.125f, "    12", "  12.13"},
    {0.004999999888241291f, "     0", "   0.00"},  // nearest to 0.005, just below it
    {1.0049999952316284f, "     1", "   1.00"},
    {33.33333206176758f, "    33", "  33.33"},
    {66.66666412353516f, "    67", "  66.67"},
    {99.99500274658203f, "   100", " 100.00"},  // just above 99.995
    {100, "   100", " 100.00"},
    {9999.990234375f, " 10000", "9999.99"},
    {9999.9951171875f, " 10000", "%10000.00"},
    {12345, " 12345", "%12345.00"},
    {999999, "999999", "%999999.00"},
    {999999.5f, "%1000000", "%999999.50"},
    {1000000, "%1000000", "%1000000.00"},
    {16777216, "%16777216", "%16777216.00"},
    {-1.5f, "    -2", "  -1.50"},
    {-0.0010000000474974513f, "    -0", "  -0.00"},  // the sign stays on a magnitude shown as 0
    {-12345, "-12345", "%-12345.00"},
    {10000000000, "% 10000E+06", "% 100.00E+08"},
};

const FieldCase kEdgeCases[] = {
    {-0.0f, "     0", "   0.00"},          // -0 is not below zero
    {0.0074999998f, "     0", "   0.01"},  // three records in 40,000
    {-2.5f, "    -3", "  -2.50"},
    {-0.5f, "    -1", "  -0.50"},
    {std::numeric_limits<float>::denorm_min(), "     0", "   0.00"},
    {-std::numeric_limits<float>::denorm_min(), "    -0", "  -0.00"},
    // Widths: the last value that fits, then the first one that does not.
    {-99999, "-99999", "%-99999.00"},
    {-999999, "%-999999", "%-999999.00"},
    {-999.99f, " -1000", "-999.99"},
    {-9999, " -9999", "%-9999.00"},
    {-999.994995f, " -1000", "-999.99"},    // just short of the tie at -999.995
    {-999.995056f, " -1000", "%-1000.00"},  // just beyond it
    // "%" with digits up to four positions too wide, exponent form from five.
    {99999992, "%99999992", "%99999992.00"},
    {100000000, "%100000000", "% 100.00E+06"},
    {-9999999, "%-9999999", "%-9999999.00"},
    {-10000000, "%-10000000", "%-100.00E+05"},
    {8589934592, "%8589934592", "% 858.99E+07"},
    {-8589934592, "%-85899E+05", "%-858.99E+07"},
    {17179869184, "% 17180E+06", "% 171.80E+08"},
    // Rounding to five significant digits on either side of 99,999,500,000.
    {99999498240, "% 99999E+06", "% 999.99E+08"},
    {99999506432, "% 10000E+07", "% 100.00E+09"},
    {std::numeric_limits<float>::max(), "% 34028E+34", "% 340.28E+36"},
    {-std::numeric_limits<float>::max(), "%-34028E+34", "%-340.28E+36"},
    // Not a tally's value; too wide by any measure.
    {std::numeric_limits<float>::infinity(), "% INF", "% INF"},
    {-std::numeric_limits<float>::infinity(), "%-INF", "%-INF"},
    {std::numeric_limits<float>::quiet_NaN(), "% NAN", "% NAN"},
};

void expectBothTemplates(const FieldCase& c) {
  SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << c.value);
  EXPECT_EQ(formatNumericField(kCount, c.value), c.count);
  EXPECT_EQ(formatNumericField(kPercent, c.value), c.percent);
}

TEST(NumericFieldTest, WorkedExamples) {
  for (const FieldCase& c : kWorkedExamples) expectBothTemplates(c);
}

TEST(NumericFieldTest, EdgeCases) {
  for (const FieldCase& c : kEdgeCases) expectBothTemplates(c);
}

struct OtherTemplateCase {
  std::string_view numericTemplate;
  float value;
  std::string_view field;
};

// The template is read from its text on every call, whatever came before.
const OtherTemplateCase kOtherTemplates[] = {
    {"###", 12.5f, " 13"},  {"##.###", 3.14159274f, " 3.142"}, {"###", 999.5f, "%1000"},
    {"#.#", -0.04f, "-.0"},  // no position free for the "0"
    {".##", 0.5f, ".50"},   {"##.#", 0.25f, " 0.3"},           {"######", 0.25f, "     0"},
};

TEST(NumericFieldTest, ReadsEachTemplateAfresh) {
  for (const OtherTemplateCase& c : kOtherTemplates) {
    EXPECT_EQ(formatNumericField(c.numericTemplate, c.value), c.field) << c.numericTemplate;
  }
}

// The reference: the value as a significand times a power of two, rounded
// with whole-number arithmetic only.
__extension__ typedef unsigned __int128 Wide;

std::string decimal(Wide n) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return digits;
}

Wide powerOfTen(int exponent) {
  Wide power = 1;
  while (exponent-- > 0) power *= 10;
  return power;
}

std::string referenceField(int integerPositions, int decimals, float value) {
  const bool negative = value < 0;
  int exponent = 0;
  const auto significand = static_cast<Wide>(std::ldexp(std::frexp(std::fabs(value), &exponent), 24));
  exponent -= 24;  // |value| = significand * 2^exponent

  // |value| * 10^D + 1/2, floored, split at the point.
  Wide integerPart = 0;
  Wide decimalPart = 0;
  if (exponent >= 0) {
    integerPart = significand << exponent;
  } else if (exponent > -100) {
    const Wide scaled = significand * powerOfTen(decimals);
    const Wide r = (scaled + (Wide{1} << (-exponent - 1))) >> -exponent;
    integerPart = r / powerOfTen(decimals);
    decimalPart = r % powerOfTen(decimals);
  }
  const std::string integerDigits = integerPart == 0 ? "" : decimal(integerPart);
  std::string decimalText;
  if (decimals > 0) {
    const std::string digits = decimal(decimalPart);
    decimalText = "." + std::string(static_cast<std::size_t>(decimals) - digits.size(), '0') + digits;
  }
  const int need = static_cast<int>(integerDigits.size()) + (negative ? 1 : 0);
  const std::string sign = negative ? "-" : "";

  if (need <= integerPositions) {
    const int fill = integerPositions - need;
    if (integerPart == 0 && fill > 0) {
      return std::string(static_cast<std::size_t>(fill - 1), ' ') + sign + "0" + decimalText;
    }
    return std::string(static_cast<std::size_t>(fill), ' ') + sign + integerDigits + decimalText;
  }
  if (need - integerPositions <= 4) return "%" + sign + integerDigits + decimalText;

  // So wide that the single is a whole number: round it to B - 1 + D digits.
  const int significant = integerPositions - 1 + decimals;
  int digitCount = static_cast<int>(decimal(integerPart).size());
  const Wide unit = powerOfTen(digitCount - significant);
  Wide mantissa = integerPart / unit;
  if (integerPart % unit >= unit / 2) ++mantissa;
  if (mantissa == powerOfTen(significant)) {
    mantissa /= 10;
    ++digitCount;
  }
  const std::string mantissaDigits = decimal(mantissa);
  const int powerShown = digitCount - (integerPositions - 1);
  std::string field =
      (negative ? "%-" : "% ") + mantissaDigits.substr(0, static_cast<std::size_t>(integerPositions - 1));
  if (decimals > 0) field += "." + mantissaDigits.substr(static_cast<std::size_t>(integerPositions - 1));
  return field + "E+" + (powerShown < 10 ? "0" : "") + std::to_string(powerShown);
}

class FieldChecker {
 public:
  void check(float value) {
    if (failures_ >= 10) return;
    for (const auto& [numericTemplate, integerPositions, decimals] :
         {std::tuple{kCount, 6, 0}, std::tuple{kPercent, 4, 2}}) {
      const std::string expected = referenceField(integerPositions, decimals, value);
      const std::string actual = formatNumericField(numericTemplate, value);
      if (actual != expected) {
        ADD_FAILURE() << std::hexfloat << value << " (" << std::defaultfloat << std::setprecision(12) << value
                      << ") through " << numericTemplate << ": \"" << actual << "\", expected \"" << expected
                      << "\"";
        ++failures_;
      }
    }
  }

  // The value, its neighbours one single away, and all of them negated.
  void checkAround(float value) {
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float v : {std::nextafter(value, -infinity), value, std::nextafter(value, infinity)}) {
      check(v);
      check(-v);
    }
  }

 private:
  int failures_ = 0;
};

TEST(NumericFieldTest, MatchesExactArithmeticNearEveryTieOfItsRange) {
  FieldChecker checker;
  // Every tie of a percentage (x.xx5) up to 101, and every half up to 2,000.
  for (int hundredths = 0; hundredths < 10100; ++hundredths) {
    checker.checkAround(static_cast<float>((hundredths + 0.5) / 100));
  }
  for (int whole = 0; whole < 2000; ++whole) checker.checkAround(static_cast<float>(whole + 0.5));
  // Ties up to the largest singles with decimals.
  std::mt19937 random(4711);
  std::uniform_int_distribution<std::int64_t> anyHundredths(0, 1'000'000'000);
  std::uniform_int_distribution<std::int64_t> anyWhole(0, 1 << 23);
  for (int round = 0; round < 5000; ++round) {
    checker.checkAround(static_cast<float>((static_cast<double>(anyHundredths(random)) + 0.5) / 100));
    checker.checkAround(static_cast<float>(static_cast<double>(anyWhole(random)) + 0.5));
  }
}

TEST(NumericFieldTest, MatchesExactArithmeticAtEveryWidth) {
  FieldChecker checker;
  // Where a rounded value gains a digit, and where the field changes form.
  for (int digits = 0; digits <= 38; ++digits) {
    const double power = std::pow(10.0, digits);
    for (const double boundary : {power, power - 0.5, power - 0.005, power / 2}) {
      checker.checkAround(static_cast<float>(boundary));
    }
  }
}

TEST(NumericFieldTest, MatchesExactArithmeticForRandomSingles) {
  FieldChecker checker;
  std::mt19937 random(1987);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  std::uniform_real_distribution<float> share(0, 100);
  for (int round = 0; round < 20000; ++round) {
    // Any finite single at all: mostly very small or very large.
    const auto bitPattern = anyBits(random);
    if ((bitPattern & 0x7F800000u) != 0x7F800000u) checker.check(std::bit_cast<float>(bitPattern));
    // Magnitudes from 2^-10 to 2^40, where all the forms meet.
    const std::uint32_t exponent = 117 + bitPattern % 51;
    checker.check(std::bit_cast<float>((bitPattern & 0x807FFFFFu) | exponent << 23));
    checker.check(share(random));
  }
}

}  // namespace
