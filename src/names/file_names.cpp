#include "names/file_names.h"

#include <string>

#include "host/host_files.h"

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
std::string refusalOf(unsigned char byte) {
  if (byte == ':') return "holds a colon that does not follow a drive letter";
  if (byte < 0x20) return "holds a control character, code " + std::to_string(byte);
  return std::string{'"', static_cast<char>(byte), '"'} + " is a character no file name may hold";
}

}  // namespace

std::string checkedPath(std::string_view name, FileRole role, Location location) {
  const NamedFile file{role, name};
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool driveColon = byte == ':' && i == 1 && host::hasDriveLetter(name);
    if (forbiddenInName(byte) || (byte == ':' && !driveColon)) {
      raiseRunTimeError(ErrorNumber::badFileName, location, file, refusalOf(byte));
    }
  }
  std::string path = orRaise(host::pathFor(name), {file, FileStep::open, location});
  const host::Expected<std::string> absolute = host::absoluteName(name);
  if (!absolute) {
    // A current directory too long for the system to name is longer still;
    // one the system cannot reach at all cannot be counted either.
    const host::Failure& failure = absolute.failure();
    const bool tooLong = failure.error == host::FileError::badName && failure.reason.code == 0 &&
                         failure.reason.refusal.empty();
    const std::string why = tooLong ? std::string("the current directory's name is too long")
                                    : "the current directory cannot be reached (" +
                                          std::string(host::reasonText(failure.reason)) + ")";
    raiseRunTimeError(ErrorNumber::badFileName, location, file, "cannot be named in full: " + why);
  }
  if (absolute->size() > kLongestAbsoluteName) {
    raiseRunTimeError(ErrorNumber::badFileName, location, file,
                      "is too long: a name may have 129 characters with the current directory in front");
  }
  return path;
}
