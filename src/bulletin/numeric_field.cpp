#include "bulletin/numeric_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>

namespace {

struct NumericTemplate {
  int integerPositions = 0;  // "#" before the "."
  bool hasPoint = false;
  int decimals = 0;  // "#" after the "."
};

NumericTemplate readTemplate(std::string_view text) {
  NumericTemplate numericTemplate;
  for (const char c : text) {
    if (c == '.') {
      numericTemplate.hasPoint = true;
    } else if (c == '#') {
      ++(numericTemplate.hasPoint ? numericTemplate.decimals : numericTemplate.integerPositions);
    }
  }
  return numericTemplate;
}

// The exact decimal expansion of a magnitude: a single m * 2^e has exactly
// max(0, -e) decimals, so asking for that many makes std::to_chars exact, and
// the rounding below decides on the value held, not on a shortest text.
struct ExactDecimal {
  std::string digits;         // integer digits then decimals, no point
  std::size_t integerDigits;  // how many of them come before the point
};

ExactDecimal exactDecimal(float magnitude) {
  int exponent = 0;
  std::frexp(magnitude, &exponent);
  // 24 significant bits below 2^exponent; the excess for subnormals only
  // adds trailing zeros.
  const int decimals = std::max(0, 24 - exponent);
  // Room for 39 integer digits or for the most decimals, never both at once.
  char buffer[48 + 24 + 150];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals);
  ExactDecimal exact{std::string(buffer, result.ptr), 0};
  const std::size_t point = exact.digits.find('.');
  exact.integerDigits = point == std::string::npos ? exact.digits.size() : point;
  if (point != std::string::npos) exact.digits.erase(point, 1);
  return exact;
}

// The first `keep` digits, plus one in the last of them when the rest is at
// least one half: ties go away from zero.  A carry out of the first digit
// lengthens the result by one digit.  Missing digits count as zeros.
std::string roundDigits(const std::string& digits, std::size_t keep) {
  std::string kept = digits.substr(0, keep);
  kept.resize(keep, '0');
  if (keep >= digits.size() || digits[keep] < '5') return kept;
  for (auto position = kept.size(); position-- > 0;) {
    if (kept[position] != '9') {
      ++kept[position];
      return kept;
    }
    kept[position] = '0';
  }
  return '1' + kept;
}

std::string withoutLeadingZeros(const std::string& digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// "%", sign or blank, then the magnitude to B - 1 + D significant digits with
// B - 1 of them before the point, and a two-digit power of ten.  A template
// with fewer than two integer positions keeps at least one digit.
std::string exponentField(const NumericTemplate& numericTemplate, bool negative, const ExactDecimal& exact) {
  const int before = std::max(1, numericTemplate.integerPositions - 1);
  const auto first = exact.digits.find_first_not_of('0');
  // Only magnitudes of many digits come here, so there is a non-zero digit.
  int power = static_cast<int>(exact.integerDigits) - 1 - static_cast<int>(first);
  std::string significant =
      roundDigits(exact.digits.substr(first), static_cast<std::size_t>(before + numericTemplate.decimals));
  if (significant.size() > static_cast<std::size_t>(before + numericTemplate.decimals)) {
    significant.pop_back();
    ++power;
  }
  const int exponent = power - (before - 1);

  std::string field = negative ? "%-" : "% ";
  field += significant.substr(0, static_cast<std::size_t>(before));
  if (numericTemplate.hasPoint) field += '.' + significant.substr(static_cast<std::size_t>(before));
  field += exponent < 0 ? "E-" : "E+";
  const std::string powerDigits = std::to_string(std::abs(exponent));
  if (powerDigits.size() < 2) field += '0';
  return field + powerDigits;
}

}  // namespace

std::string formatNumericField(std::string_view numericTemplateText, float value) {
  const NumericTemplate numericTemplate = readTemplate(numericTemplateText);
  // The sign belongs to the value: -0.001 shows "-0.00", while -0 is not
  // below zero and shows no sign.
  const bool negative = value < 0;

  // Infinity and NaN cannot come from a tally; they get the too-wide marker
  // rather than digits that would pretend to be a value.
  if (std::isinf(value)) return negative ? "%-INF" : "% INF";
  if (std::isnan(value)) return "% NAN";

  const ExactDecimal exact = exactDecimal(std::fabs(value));
  const auto decimals = static_cast<std::size_t>(numericTemplate.decimals);
  const std::string rounded = roundDigits(exact.digits, exact.integerDigits + decimals);
  const std::string integerPart = withoutLeadingZeros(rounded.substr(0, rounded.size() - decimals));
  const std::string decimalPart =
      numericTemplate.hasPoint ? "." + rounded.substr(rounded.size() - decimals) : "";

  const int need = static_cast<int>(integerPart.size()) + (negative ? 1 : 0);
  const int excess = need - numericTemplate.integerPositions;
  const std::string sign = negative ? "-" : "";
  if (excess >= 5) return exponentField(numericTemplate, negative, exact);
  if (excess >= 1) return "%" + sign + integerPart + decimalPart;

  const int fill = -excess;
  // A magnitude shown below 1 gets its "0" before the point when a position is free.
  const bool zeroBeforePoint = integerPart.empty() && fill >= 1;
  return std::string(static_cast<std::size_t>(fill - (zeroBeforePoint ? 1 : 0)), ' ') + sign +
         (zeroBeforePoint ? "0" : integerPart) + decimalPart;
}
