// missingDirectoryOf (host_files.h), the same on every host.
#include <string>

#include "host/host_native.h"

namespace host {

std::string_view missingDirectoryOf(std::string_view name) {
  const std::string_view directory = native::directoryOf(name);
  for (std::string_view step = directory; step != ".";) {
    const Expected<std::string> path = pathFor(step);
    if (!path) return {};
    const Expected<NameStatus> status = statusOfName(*path);
    if (status.failedWith(FileError::notFound)) return directory;
    // Where the step's own directory is missing too, it is looked at next.
    if (!status.failedWith(FileError::pathNotFound)) return {};
    const std::string_view up = native::directoryOf(step);
    if (up == step) return {};
    step = up;
  }
  return {};
}

}  // namespace host
