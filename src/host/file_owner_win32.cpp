/*
 * Reports no other owner for any path, without examining it.
 */
#include "host/file_owner.h"

namespace host {

std::optional<Owners> otherUsersFile(const std::string&) { return std::nullopt; }

}  // namespace host
