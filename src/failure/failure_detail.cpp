#include "failure/failure_detail.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>

namespace {

// Text in a buffer of its own; what does not fit is cut.
template <std::size_t kCapacity>
class Text {
 public:
  void assign(std::string_view text) {
    size_ = 0;
    append(text);
  }
  void append(std::string_view text) {
    const std::size_t count = std::min(text.size(), kCapacity - size_);
    std::copy_n(text.begin(), count, bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    size_ += count;
  }
  // With a comma between each three digits: 2,097,151.
  void appendNumber(std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto count = static_cast<std::size_t>(end - digits.data());
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0 && (count - i) % 3 == 0) append(",");
      append({&digits[i], 1});
    }
  }
  // Ends the text with an LF, in place of its last byte when it is full.
  void endLine() {
    size_ = std::min(size_, kCapacity - 1);
    append("\n");
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  bool empty() const { return size_ == 0; }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
};

// A name from a configuration line of 32,767 bytes with the file's own name
// after it, and room for any reason.
constexpr std::size_t kLongestName = 32 * 1024 + 64;
constexpr std::size_t kLongestReason = 1024;
// Each byte of a name or a reason takes at most four in the line ("\x1B").
constexpr std::size_t kLongestLine = 4 * (kLongestName + kLongestReason) + 256;

struct Noted {
  std::array<Text<kLongestName>, 3> names;  // by FileRole
  std::uint64_t userFileLength = 0;
  int configLine = 0;
  Text<kLongestReason> reason;
  Text<kLongestLine> line;
};

// Zero before the run starts, like any static: no memory is asked for.
constinit Noted theNoted{};

Noted& noted() { return theNoted; }

std::size_t slot(FileRole role) { return static_cast<std::size_t>(role); }

enum class Subject { config, userFile, bulletin, none };

// Which file the failing step was working on.
Subject subjectOf(Location location) {
  switch (location) {
    case Location::openConfig:
    case Location::readConfigLine:
    case Location::closeConfig: return Subject::config;
    case Location::nameUserFile:
    case Location::openUserFile:
    case Location::createUserFile:
    case Location::lengthUserFile:
    case Location::readUserRecord:
    case Location::closeUserFile:
    case Location::percent:
    case Location::barScale:
    case Location::barLength: return Subject::userFile;
    case Location::nameBulletin:
    case Location::openBulletin:
    case Location::createBulletin:
    case Location::writeBulletinBlock:
    case Location::closeBulletin: return Subject::bulletin;
    case Location::outOfMemory: return Subject::none;
  }
  return Subject::none;
}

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
template <std::size_t kCapacity>
void appendVisible(Text<kCapacity>& out, std::string_view text) {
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
        out.append({escape, sizeof escape});
      }
    }
    text.remove_prefix(length);
  }
}

constexpr std::uint64_t kMostRecords = 2'097'151;
constexpr std::uint64_t kBytesPerGigabyte = 1'000'000'000;

// The words for a failure that is the user file's records', not a system's.
template <std::size_t kCapacity>
bool describeRecords(const RunTimeError& error, Text<kCapacity>& out) {
  const Noted& state = noted();
  if (error.errorNumber == ErrorNumber::overflow && error.location == Location::openUserFile) {
    out.append("is ");
    out.appendNumber(state.userFileLength / kBytesPerGigabyte);
    out.append(" GB; Zelvik counts at most ");
    out.appendNumber(kMostRecords);
    out.append(" records");
    return true;
  }
  if (error.location == Location::percent) {
    out.append("no user records (");
    out.appendNumber(state.userFileLength);
    out.append(state.userFileLength == 1 ? " byte)" : " bytes)");
    return true;
  }
  if (error.location == Location::barScale || error.location == Location::barLength) {
    out.append("holds no record with editor 0, 1 or 2");
    return true;
  }
  return false;
}

}  // namespace

void noteFileName(FileRole role, std::string_view name) { noted().names[slot(role)].assign(name); }

void noteUserFileLength(std::uint64_t bytes) { noted().userFileLength = bytes; }

void noteConfigLine(int line) { noted().configLine = line; }

void noteReason(std::string_view reason, std::string_view more, std::string_view last) {
  noted().reason.assign(reason);
  noted().reason.append(more);
  noted().reason.append(last);
}

std::string_view failureDetail(const RunTimeError& error) {
  Noted& state = noted();
  auto& line = state.line;
  line.assign("zelvik: ");
  const Subject subject = subjectOf(error.location);
  if (subject == Subject::none) {
    line.append("the system has no memory left for the run");
    line.endLine();
    return line.view();
  }
  const auto role = subject == Subject::config     ? FileRole::config
                    : subject == Subject::userFile ? FileRole::userFile
                                                   : FileRole::bulletin;
  const std::string_view name = state.names[slot(role)].view();
  appendVisible(line, name);
  line.append(": ");
  const bool aboutALine = error.errorNumber == ErrorNumber::inputPastEndOfFile ||
                          error.errorNumber == ErrorNumber::outOfStringSpace;
  if (subject == Subject::config && aboutALine) {
    line.append("line ");
    line.appendNumber(static_cast<std::uint64_t>(state.configLine));
    line.append(" ");
    if (error.errorNumber == ErrorNumber::inputPastEndOfFile) {
      line.append("is missing (a line ends with CR LF or CR, not LF alone)");
    } else {
      appendVisible(line, state.reason.view());
    }
  } else if (!describeRecords(error, line)) {
    appendVisible(line, state.reason.empty() ? runTimeMessage(static_cast<std::uint16_t>(error.errorNumber))
                                             : state.reason.view());
  }
  // An LF in a name is most often a line of ZELVIK.CFG that ends with LF
  // alone and so runs on into the next.
  if (name.find('\n') != std::string_view::npos) {
    line.append(" (a line of ZELVIK.CFG ends with CR LF or CR, not LF alone)");
  }
  line.endLine();
  return line.view();
}
