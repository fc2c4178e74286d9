// Whose a file is, for the line of a run refused a file of another user.
#pragma once

#include <optional>
#include <string>

namespace host {

// The owner of the file at `path` and the user the run is, by name (or by
// number, where a user has none), when they are two users: most often a
// bulletin left root's by a run as root.  Nothing when the run owns the file
// or an owner cannot be told (on Windows, where a file refused is refused by
// its permissions, not by whose it is).
struct Owners {
  std::string owner;
  std::string run;
};
std::optional<Owners> otherUsersFile(const std::string& path);

}  // namespace host
