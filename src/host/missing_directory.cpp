#include "host/missing_directory.h"

#include <string>

#include "host/host_files.h"

namespace host {

std::string_view directoryPart(std::string_view name) {
  constexpr std::string_view kSeparators = "/\\";
  const std::size_t last = name.find_last_of(kSeparators);
  if (last == std::string_view::npos) return {};
  const std::size_t end = name.find_last_not_of(kSeparators, last);
  // "/EDIT" and "C:\EDIT" are in the root, which is always there.
  if (end == std::string_view::npos || (end == 1 && hasDriveLetter(name))) return name.substr(0, last + 1);
  return name.substr(0, end + 1);
}

std::string_view missingDirectoryOf(std::string_view name) {
  const std::string_view directory = directoryPart(name);
  for (std::string_view step = directory; !step.empty();) {
    const Expected<std::string> path = pathFor(step);
    if (!path) return {};
    const Expected<NameStatus> status = statusOfName(*path);
    if (status.failedWith(FileError::notFound)) return directory;
    // Where the step's own directory is missing too, it is looked at next.
    if (!status.failedWith(FileError::pathNotFound)) return {};
    const std::string_view up = directoryPart(step);
    if (up == step) return {};
    step = up;
  }
  return {};
}

}  // namespace host
