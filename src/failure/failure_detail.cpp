#include "failure/failure_detail.h"

#include <cstddef>
#include <string_view>

namespace {

// How many bytes at the start of `text` make one character that shows as
// itself: printable ASCII, or a well-formed UTF-8 sequence of a character
// that is no control (C1 controls such as U+009B, a CSI to some terminals,
// are not).  0 for a byte that is to be shown as an escape instead.
std::size_t printableLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? 1 : 0;
  // The sequence's length and the range of its second byte, which rules out
  // overlong forms, surrogates and code points past U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xC2) {
    length = 2;
    low = 0xA0;
  } else if (lead > 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// A name or a reason as text of one line: every byte that is not part of a
// printable character shown in the form a C programmer writes it.
void appendVisible(std::string& out, std::string_view text) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  while (!text.empty()) {
    std::size_t length = printableLength(text);
    if (length > 0) {
      out.append(text.substr(0, length));
    } else {
      length = 1;
      const auto byte = static_cast<unsigned char>(text[0]);
      if (byte == '\t') {
        out.append("\\t");
      } else if (byte == '\n') {
        out.append("\\n");
      } else if (byte == '\r') {
        out.append("\\r");
      } else {
        const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
        out.append(escape, sizeof escape);
      }
    }
    text.remove_prefix(length);
  }
}

}  // namespace

std::string failureDetail(const RunTimeError& error) {
  if (error.role == FileRole::none) return std::string(kNoMemoryLeft);
  std::string line(kProgramPrefix);
  appendVisible(line, error.name);
  line += ": ";
  appendVisible(line, error.reason.empty() ? runTimeMessage(static_cast<std::uint16_t>(error.errorNumber))
                                           : std::string_view(error.reason));
  // An LF in a name is most often a line of ZELVIK.CFG that ends with LF
  // alone and so runs on into the next.
  if (error.name.find('\n') != std::string::npos) {
    line += " (a line of ZELVIK.CFG ends with CR LF or CR, not LF alone)";
  }
  line += '\n';
  return line;
}

std::string warningLine(std::string_view name, std::string_view words) {
  std::string line(kProgramPrefix);
  appendVisible(line, name);
  line += ": warning: ";
  appendVisible(line, words);
  line += '\n';
  return line;
}
