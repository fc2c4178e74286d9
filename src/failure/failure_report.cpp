/*
 * Lays out the failure report piece by piece in the object's own fixed buffer. The constructor
 * makes the whole text through append, and text() then only views it.
 */
#include "failure/failure_report.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Highest digit first, zeros kept: 0x0041 gives "0041".
std::array<char, 4> hex4(std::uint16_t value) {
  return {kHexDigits[(value >> 12) & 0xF], kHexDigits[(value >> 8) & 0xF], kHexDigits[(value >> 4) & 0xF],
          kHexDigits[value & 0xF]};
}

}  // namespace

FailureReport::FailureReport(const RunTimeError& error) {
  const auto segment = hex4(kCodeSegment);
  const auto offset = hex4(static_cast<std::uint16_t>(error.location));
  append("\r\n");
  append(runTimeMessage(static_cast<std::uint16_t>(error.errorNumber)));
  append(" in module ZELVIK10 at address ");
  append({segment.data(), segment.size()});
  append(":");
  append({offset.data(), offset.size()});
  append("\r\n");
}

// The longest message leaves room to spare; a longer one could only be cut.
void FailureReport::append(std::string_view text) {
  // The fixed text takes 44 of the 80 bytes, leaving 36 for the message.
  const std::size_t count = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += count;
}
