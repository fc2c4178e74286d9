#include "input/file_names.h"

#include <cctype>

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

}  // namespace

std::string checkedHostName(std::string_view name, FileRole role, Location location) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const bool driveColon = byte == ':' && i == 1 && std::isalpha(static_cast<unsigned char>(name[0]));
    if (forbiddenInName(byte) || (byte == ':' && !driveColon)) {
      raiseRunTimeError(ErrorNumber::badFileName, location);
    }
  }
  host::HostName hostName = host::hostName(name);
  if (hostName.error != host::FileError::none) {
    raiseFileError(role, FileStep::open, hostName.error, location);
  }
  // A current directory too long for the system to name is longer still.
  const std::optional<std::string> absolute = host::absoluteName(name);
  if (!absolute || absolute->size() > kLongestAbsoluteName) {
    raiseRunTimeError(ErrorNumber::badFileName, location);
  }
  return hostName.path;
}
