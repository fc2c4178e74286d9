#include "failure/failure_report.h"

#include <cstdint>

namespace {

void appendHex4(std::string& out, std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

}  // namespace

std::string failureReport(const RunTimeError& error) {
  std::string report = "\r\n";
  report += runTimeMessage(static_cast<std::uint16_t>(error.errorNumber));
  report += " in module ZELVIK10 at address ";
  appendHex4(report, kCodeSegment);
  report += ':';
  appendHex4(report, static_cast<std::uint16_t>(error.location));
  report += "\r\n";
  return report;
}
