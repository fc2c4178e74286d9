// formatNumericField on any 32-bit pattern, through both templates of the
// bulletin, against a reference that works on the single's exact value
// m * 2^e with whole numbers of any size, never with a float or a double.
// Every finite value must give exactly the reference's text; infinities and
// NaNs only must not crash and must not pretend to be a fitting number.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bulletin/numeric_field.h"
#include "fuzz_check.h"

namespace {

// A whole number not below 0, in 32-bit limbs, lowest first.
class Whole {
 public:
  explicit Whole(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }

  // Divides in place and returns the remainder.
  std::uint32_t divide(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (auto limb = limbs_.rbegin(); limb != limbs_.rend(); ++limb) {
      const std::uint64_t dividend = (rest << 32) | *limb;
      *limb = static_cast<std::uint32_t>(dividend / divisor);
      rest = dividend % divisor;
    }
    trim();
    return static_cast<std::uint32_t>(rest);
  }

  void add(const Whole& other) {
    limbs_.resize(std::max(limbs_.size(), other.limbs_.size()) + 1, 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sum =
          std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(sum);
      carry = sum >> 32;
    }
    trim();
  }

  void timesPowerOfTwo(int power) {
    for (; power > 0; power -= std::min(power, 16)) multiply(1u << std::min(power, 16));
  }
  void dividedByPowerOfTwo(int power) {
    for (; power > 0; power -= std::min(power, 16)) divide(1u << std::min(power, 16));
  }
  void timesPowerOfTen(int power) {
    for (int i = 0; i < power; ++i) multiply(10);
  }
  void timesPowerOfFive(int power) {
    for (int i = 0; i < power; ++i) multiply(5);
  }

  // Decimal digits, "" for zero.
  std::string decimal() const {
    Whole rest = *this;
    std::string digits;
    while (!rest.limbs_.empty()) digits += static_cast<char>('0' + rest.divide(10));
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

struct Single {
  bool negative;  // below zero: -0 is not
  std::uint32_t significand;
  int exponent;  // magnitude = significand * 2^exponent
};

Single decompose(std::uint32_t bits) {
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  Single single{};
  single.significand = biased == 0 ? fraction : fraction | 0x800000;
  single.exponent = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  single.negative = (bits >> 31) != 0 && single.significand != 0;
  return single;
}

// floor(|v| * 10^decimals + 1/2): ties away from zero.
std::string roundedTimesPowerOfTen(const Single& v, int decimals) {
  Whole r(v.significand);
  r.timesPowerOfTen(decimals);
  if (v.exponent >= 0) {
    r.timesPowerOfTwo(v.exponent);
  } else {
    Whole half(1);
    half.timesPowerOfTwo(-v.exponent - 1);
    r.add(half);
    r.dividedByPowerOfTwo(-v.exponent);
  }
  return r.decimal();
}

// |v| rounded to `keep` significant digits, ties away from zero: the digits
// and the power of ten of the first one.  Only for v != 0.
std::pair<std::string, int> significant(const Single& v, int keep) {
  // |v| = n / 10^scale with n whole: m * 2^-k = m * 5^k / 10^k.
  Whole n(v.significand);
  int scale = 0;
  if (v.exponent >= 0) {
    n.timesPowerOfTwo(v.exponent);
  } else {
    n.timesPowerOfFive(-v.exponent);
    scale = -v.exponent;
  }
  const int length = static_cast<int>(n.decimal().size());
  int power = length - 1 - scale;
  std::string digits;
  if (length <= keep) {
    digits = n.decimal() + std::string(static_cast<std::size_t>(keep - length), '0');
  } else {
    const int cut = length - keep;
    Whole half(5);
    half.timesPowerOfTen(cut - 1);
    n.add(half);
    for (int i = 0; i < cut; ++i) n.divide(10);
    digits = n.decimal();
    if (static_cast<int>(digits.size()) > keep) {
      digits.pop_back();
      ++power;
    }
  }
  return {digits, power};
}

// The field as the template rules build it, step by step.
std::string reference(const std::string& numericTemplate, const Single& v) {
  const auto point = numericTemplate.find('.');
  const int before = static_cast<int>(point == std::string::npos ? numericTemplate.size() : point);
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(numericTemplate.size() - point - 1);

  std::string r = roundedTimesPowerOfTen(v, decimals);
  r.insert(0, static_cast<std::size_t>(std::max(0, decimals + 1 - static_cast<int>(r.size()))), '0');
  std::string integer = r.substr(0, r.size() - static_cast<std::size_t>(decimals));
  const std::string fraction = r.substr(r.size() - static_cast<std::size_t>(decimals));
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));  // n = 0 for I = 0

  const int need = static_cast<int>(integer.size()) + (v.negative ? 1 : 0);
  const std::string decimalPart = point == std::string::npos ? "" : "." + fraction;
  if (need <= before) {
    const int fill = before - need;
    const int zero = integer.empty() && fill >= 1 ? 1 : 0;
    return std::string(static_cast<std::size_t>(fill - zero), ' ') + (v.negative ? "-" : "") +
           (zero == 1 ? "0" : integer) + decimalPart;
  }
  if (need - before <= 4) return "%" + std::string(v.negative ? "-" : "") + integer + decimalPart;

  const int shownBefore = before - 1;
  const auto [digits, power] = significant(v, shownBefore + decimals);
  const int exponent = power - (shownBefore - 1);
  std::string field = v.negative ? "%-" : "% ";
  field += digits.substr(0, static_cast<std::size_t>(shownBefore));
  if (point != std::string::npos) field += "." + digits.substr(static_cast<std::size_t>(shownBefore));
  field += exponent < 0 ? "E-" : "E+";
  const std::string powerDigits = std::to_string(exponent < 0 ? -exponent : exponent);
  return field + (powerDigits.size() < 2 ? "0" : "") + powerDigits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 4); ++i) bits |= std::uint32_t{data[i]} << (8 * i);
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  const bool finite = ((bits >> 23) & 0xFF) != 0xFF;
  for (const std::string numericTemplate : {"######", "####.##"}) {
    const std::string field = formatNumericField(numericTemplate, value);
    if (!finite) {
      check(!field.empty() && field[0] == '%', "an infinity or NaN looks like a fitting number", field);
      continue;
    }
    const std::string expected = reference(numericTemplate, decompose(bits));
    check(field == expected, "the field differs from the reference",
          numericTemplate + " bits " + std::to_string(bits) + ": \"" + field + "\", expected \"" + expected +
              "\"");
    check(field[0] == '%' || field.size() == numericTemplate.size(), "a fitting field lost its width", field);
  }
  return 0;
}
