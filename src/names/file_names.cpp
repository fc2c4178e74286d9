#include "names/file_names.h"

#include <array>
#include <charconv>

#include "failure/failure_detail.h"
#include "host/host.h"

namespace {

// The longest name DOS takes, with the drive and the current directory in front.
constexpr std::size_t kLongestAbsoluteName = 129;

bool forbiddenInName(unsigned char byte) {
  if (byte < 0x20) return true;
  switch (byte) {
    case '"':
    case '|':
    case '+':
    case ',':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '*':
    case '?': return true;
    default: return false;
  }
}

// Why `byte` may not stand in a name, in a sysop's words.
[[noreturn]] void refuseByte(unsigned char byte, Location location) {
  if (byte == ':') {
    noteReason("holds a colon that does not follow a drive letter");
  } else if (byte < 0x20) {
    std::array<char, 4> code{};
    const auto end = std::to_chars(code.data(), code.data() + code.size(), static_cast<int>(byte)).ptr;
    noteReason("holds a control character, code ",
               {code.data(), static_cast<std::size_t>(end - code.data())});
  } else {
    const char shown[] = {'"', static_cast<char>(byte), '"', ' '};
    noteReason({shown, sizeof shown}, "is a character no file name may hold");
  }
  raiseRunTimeError(ErrorNumber::badFileName, location);
}

}  // namespace

std::string checkedPath(std::string_view name, FileRole role, Location location) {
  noteFileName(role, name);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool driveColon = byte == ':' && i == 1 && host::hasDriveLetter(name);
    if (forbiddenInName(byte) || (byte == ':' && !driveColon)) refuseByte(byte, location);
  }
  host::Path path = host::pathFor(name);
  if (path.error != host::FileError::none) {
    noteReason(host::reasonText(path.reason));
    raiseRunTimeError(fileErrorNumber(role, FileStep::open, path.error), location);
  }
  const host::AbsoluteName absolute = host::absoluteName(name);
  if (absolute.name.empty()) {
    // A current directory too long for the system to name is longer still;
    // one the system cannot reach at all cannot be counted either.
    if (absolute.tooLong) {
      noteReason("cannot be named in full: the current directory's name is too long");
    } else {
      noteReason("cannot be named in full: the current directory cannot be reached (",
                 host::reasonText(absolute.reason), ")");
    }
    raiseRunTimeError(ErrorNumber::badFileName, location);
  }
  if (absolute.name.size() > kLongestAbsoluteName) {
    noteReason("is too long: a name may have 129 characters with the current directory in front");
    raiseRunTimeError(ErrorNumber::badFileName, location);
  }
  noteFileName(role, path.path);
  return path.path;
}
