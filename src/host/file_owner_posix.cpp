/*
 * Compares a file's owner with the effective user of the process and names both when they differ;
 * a failed stat yields nothing.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/file_owner.h"

namespace host {

namespace {

std::string userName(uid_t user) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // A missing entry also returns 0, hence the null check; the name is copied before the buffer
  // goes.
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(user);
}

}  // namespace

std::optional<Owners> otherUsersFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || status.st_uid == ::geteuid()) return std::nullopt;
  return Owners{userName(status.st_uid), userName(::geteuid())};
}

}  // namespace host
