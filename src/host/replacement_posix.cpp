// The replacement's primitives on a POSIX (Linux) host: the new file under
// its fixed name, the old file's
// attributes, bind mounts, and the new file removed when a signal or the
// exit ends the run.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "host/posix.h"

namespace host {

using native::uninterrupted;
using posix::failure;

namespace {

// Refusals in the words of the rules.
Failure refused(std::string_view words) { return {FileError::accessDenied, {0, words}}; }

// The signals that end a process held back for as long as it lives, so
// that a file and its mark for removal come about together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
    ::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

constexpr char kNotOurs[] =
    "cannot be replaced: the name of its new file is taken by a file that is not this run's own";

bool sameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The attributes a new file is given: user attributes and the access ACL,
// which must come along or the file is written in place, and the security
// labels, where the run may set them.
enum class Carried { must, mayFail, no };

Carried carried(std::string_view name) {
  if (name.starts_with("user.") || name == "system.posix_acl_access") return Carried::must;
  if (name.starts_with("security.")) return Carried::mayFail;
  return Carried::no;
}

// Refused for this file, rather than failed.
bool mayNotGive(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == ENOSPC;
}

Done copyExtendedAttributes(int from, int to) {
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? Done{} : Done{failure(errno)};
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(from, names.data(), names.size());
  if (listed < 0) return failure(errno);
  names.resize(static_cast<std::size_t>(listed));
  for (std::size_t at = 0; at < names.size();) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    const Carried how = carried(name);
    if (how == Carried::no) continue;
    const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (length < 0) return failure(errno);
    std::string value(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0) return failure(errno);
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0) continue;
    if (!mayNotGive(errno)) return failure(errno);
    if (how == Carried::must)
      return refused("has an ACL or an extended attribute that a new file could not be given");
  }
  return {};
}

// Unescapes a field of /proc/self/mountinfo ("\040" for a blank).
std::string unescaped(std::string_view field) {
  std::string plain;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      plain += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      plain += field[i];
    }
  }
  return plain;
}

struct MountLine {
  std::string root;   // the part of its file system the mount shows
  std::string point;  // where it is mounted
};

std::vector<MountLine> mounts() {
  std::vector<MountLine> lines;
  const int file = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (file < 0) return lines;
  std::string text;
  std::array<char, 8192> block{};
  for (ssize_t count; (count = uninterrupted([&] {
                         return static_cast<int>(::read(file, block.data(), block.size()));
                       })) > 0;) {
    text.append(block.data(), static_cast<std::size_t>(count));
  }
  ::close(file);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line(text.data() + start, end - start);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size() && fields.size() < 5;) {
      const std::size_t blank = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    if (fields.size() == 5) {
      lines.push_back({unescaped(fields[3]), unescaped(fields[4])});
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The lock is the only sign of life: it is held from the open to the
// rename, and the system lets it go when the process ends, however it ends.
// A file of the name that is not a regular file of the run's user with one
// link is never opened, or never written, and never removed.
Expected<native::Opened> native::openNewFile(const std::string& directory, const std::string& name) {
  const std::string path = (directory.ends_with('/') ? directory : directory + '/') + name;
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat seen {};
    bool made = false;
    int descriptor = -1;
    if (uninterrupted([&] { return ::lstat(path.c_str(), &seen); }) == 0) {
      if (!S_ISREG(seen.st_mode)) return refused(kNotOurs);
      descriptor = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (descriptor < 0 && errno == ENOENT) continue;
      if (descriptor < 0) return failure(errno, path);
    } else if (errno == ENOENT) {
      // Made and marked for removal with no signal in between.
      const SignalsHeld held;
      descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (descriptor < 0 && errno == EEXIST) continue;
      if (descriptor < 0) return failure(errno, path);
      made = true;
      native::removeOnExit(path);
    } else {
      return failure(errno, path);
    }
    // Closed, and removed when this run made it, on every way out but one.
    const auto giveUp = [&](int error) {
      ::close(descriptor);
      if (made) {
        native::removeOnExit({});
        ::unlink(path.c_str());
      }
      return failure(error);
    };
    struct stat info {};
    if (uninterrupted([&] { return ::fstat(descriptor, &info); }) != 0) return giveUp(errno);
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid() ||
        (!made && !sameNode(info, seen))) {
      ::close(descriptor);
      return refused(kNotOurs);
    }
    // A live run's file is waited for: it is renamed away within moments.
    if (uninterrupted([&] { return ::flock(descriptor, LOCK_EX); }) != 0) return giveUp(errno);
    // The run waited for has put its file in place meanwhile, or another
    // name was linked to it: the name is looked at again.  Once it is
    // this run's, a signal removes it.
    {
      const SignalsHeld held;
      struct stat now {};
      if (uninterrupted([&] { return ::lstat(path.c_str(), &now); }) != 0 || !sameNode(now, info) ||
          uninterrupted([&] { return ::fstat(descriptor, &info); }) != 0 || info.st_nlink != 1) {
        ::close(descriptor);
        if (made) native::removeOnExit({});
        continue;
      }
      native::removeOnExit(path);
    }
    if (::ftruncate(descriptor, 0) != 0) return giveUp(errno);
    return native::Opened{descriptor, made};
  }
  return failure(EEXIST, path);
}

// The owner first, and only when it must change: a change of owner clears
// the set-user-ID bits that the mode then puts back.  Only root may give a
// file away; anyone may give it a group of their own.  The ACL comes after
// the mode, whose group bits it sets.
Done native::copyAttributes(std::intptr_t from, std::intptr_t to) {
  const int old = static_cast<int>(from);
  const int made = static_cast<int>(to);
  struct stat before {};
  struct stat after {};
  if (::fstat(old, &before) != 0 || ::fstat(made, &after) != 0) return failure(errno);
  if (before.st_uid != after.st_uid && ::geteuid() != 0) {
    return refused("belongs to another user, whom a new file could not be given to");
  }
  if (before.st_uid != after.st_uid || before.st_gid != after.st_gid) {
    const uid_t owner = before.st_uid != after.st_uid ? before.st_uid : static_cast<uid_t>(-1);
    const gid_t group = before.st_gid != after.st_gid ? before.st_gid : static_cast<gid_t>(-1);
    if (::fchown(made, owner, group) != 0) {
      // EINVAL: the run's user namespace (a container's, a service's
      // PrivateUsers=) has no number for them, and shows the overflow id.
      if (errno == EPERM || errno == EACCES || errno == EINVAL)
        return refused("has an owner or group that a new file could not be given");
      return failure(errno);
    }
  }
  if (::fchmod(made, before.st_mode & 07777) != 0) return failure(errno);
  return copyExtendedAttributes(old, made);
}

// Every other place the file is bound to keeps the old file after a rename:
// the file is then written where it is, so that every name shows the new
// contents.  (A mount of the file itself refuses the rename, EBUSY, and is
// written in place for that.)
bool native::boundElsewhere(std::intptr_t handle, const std::string& path) {
  struct stat file {};
  if (uninterrupted([&] { return ::fstat(static_cast<int>(handle), &file); }) != 0) return false;
  // A file bound somewhere is a mount whose root is that file, under its own
  // name, within its file system.  The mount point itself then shows the
  // file: its device and inode decide, not mountinfo's device numbers, which
  // a btrfs subvolume's files do not show.  Only such mounts are looked at,
  // so that no other mount (a network one that has died) can hang the look;
  // a mount onto the file's own name refuses the rename itself.
  const std::string name = '/' + native::baseOf(path);
  for (const MountLine& mount : mounts()) {
    if (mount.root == "/" || !mount.root.ends_with(name) || mount.point == path) continue;
    struct stat point {};
    if (uninterrupted([&] { return ::stat(mount.point.c_str(), &point); }) == 0 && sameNode(point, file))
      return true;
  }
  return false;
}

bool native::notOffered(Step step, const Reason& reason) {
  if (!reason.refusal.empty()) return false;
  switch (step) {
    case Step::flush: return reason.code == EINVAL || reason.code == EOPNOTSUPP;
    case Step::rename:
      // EBUSY: the name is a mount point.
      return reason.code == EXDEV || reason.code == ENOSYS || reason.code == EINVAL || reason.code == EBUSY;
  }
  return false;
}

namespace {

void endBySignal(int signal) { endBySameSignal(signal); }

// The signals that end the process and that it may be sent while it writes:
// those still at their default action get a handler that removes the new
// file first; one that the program ignores or handles itself is left so
// (its handler ends the run through endBySameSignal, which removes it).
void catchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  host::catchEndingSignals(endBySignal, true);
  std::atexit(removePendingNewFile);
}

}  // namespace

void native::removeOnExit(const std::string& path) {
  pendingNewFileSet = 0;
  if (path.empty() || path.size() >= sizeof pendingNewFile) return;
  catchEndingSignals();
  std::memcpy(pendingNewFile, path.c_str(), path.size() + 1);
  pendingNewFileSet = 1;
}

}  // namespace host
