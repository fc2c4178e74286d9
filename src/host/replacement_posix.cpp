// The replacement's policies on a POSIX (Linux) host.
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "host/posix.h"

namespace host {

using native::uninterrupted;
using posix::failure;
using posix::refused;
using posix::sameNode;

namespace {

// Ending signals held back, so that a file and its mark for removal come together.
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

// Until its final mode nobody else can open a new file, nor lock it and stop a run.
constexpr mode_t kOwnerOnly = 0600;

// User attributes and the access ACL must come along, or the file is
// written in place; security labels come where the run may set them.
enum class Carried { must, mayFail, no };

Carried carried(std::string_view name) {
  if (name.starts_with("user.") || name == "system.posix_acl_access") return Carried::must;
  if (name.starts_with("security.")) return Carried::mayFail;
  return Carried::no;
}

bool mayNotGive(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == ENOSPC;
}

using Names = std::vector<std::string>;

Expected<Names> attributeNames(int file) {
  const ssize_t size = ::flistxattr(file, nullptr, 0);
  if (size < 0) return errno == ENOTSUP ? Expected<Names>(Names{}) : failure(errno);
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t listed = ::flistxattr(file, names.data(), names.size());
  if (listed < 0) return failure(errno);
  names.resize(static_cast<std::size_t>(listed));
  Names all;
  for (std::size_t at = 0; at < names.size(); at += all.back().size() + 1)
    all.emplace_back(names.c_str() + at);
  return all;
}

// `from` -1: none, for a killed run's leftover.
Done dropAttributesLacking(int from, int to) {
  const Expected<Names> had = attributeNames(to);
  if (!had) return had.failure();
  const Expected<Names> keep = from < 0 ? Expected<Names>(Names{}) : attributeNames(from);
  if (!keep) return keep.failure();
  for (const std::string& name : *had) {
    if (carried(name) != Carried::must || std::find(keep->begin(), keep->end(), name) != keep->end())
      continue;
    if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
      if (!mayNotGive(errno)) return failure(errno);
      return refused("has an ACL or an extended attribute that a new file could not be given");
    }
  }
  return {};
}

Done copyExtendedAttributes(int from, int to) {
  const Expected<Names> names = attributeNames(from);
  if (!names) return names.failure();
  for (const std::string& name : *names) {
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

// A random tail, which nobody can make in advance.
std::string anotherName(const std::string& name) {
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random)
    random = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
  std::string tail = ".";
  for (int digit = 0; digit < 16; ++digit) tail += "0123456789abcdef"[(random >> (4 * digit)) & 0xF];
  return name.substr(0, NAME_MAX - tail.size()) + tail;
}

enum class Found { nothing, ours, notOurs };

// A leftover's lock is its run's only sign of life: the system lets it go
// however the process ends.
Expected<Found> takeOver(const native::Directory& directory, const std::string& name, int& descriptor) {
  const int in = static_cast<int>(directory.handle);
  struct stat seen {};
  if (uninterrupted([&] { return ::fstatat(in, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW); }) != 0)
    return errno == ENOENT ? Found::nothing : Expected<Found>(failure(errno, directory.pathOf(name)));
  if (!S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid() || seen.st_nlink != 1) return Found::notOurs;
  descriptor = uninterrupted(
      [&] { return ::openat(in, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (descriptor < 0) return errno == ENOENT ? Found::nothing : Found::notOurs;
  const auto leave = [&](Found found) {
    ::close(descriptor);
    descriptor = -1;
    return found;
  };
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !sameNode(info, seen) || info.st_nlink != 1)
    return leave(Found::notOurs);
  if (uninterrupted([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
    if (errno == EWOULDBLOCK) return leave(Found::notOurs);
    const Failure failed = failure(errno);
    leave(Found::notOurs);
    return failed;
  }
  {
    // The name still leads to it: once it is this run's, a signal removes it.
    const SignalsHeld held;
    struct stat now {};
    if (uninterrupted([&] { return ::fstatat(in, name.c_str(), &now, AT_SYMLINK_NOFOLLOW); }) != 0 ||
        !sameNode(now, info) || ::fstat(descriptor, &info) != 0 || info.st_nlink != 1)
      return leave(Found::notOurs);
    native::removeOnExit(directory, name);
  }
  Done fresh = posix::done(::ftruncate(descriptor, 0));
  if (fresh) fresh = posix::done(::fchmod(descriptor, kOwnerOnly));
  if (fresh) fresh = dropAttributesLacking(-1, descriptor);
  if (!fresh) {
    native::removeOnExit({}, {});
    static_cast<void>(::unlinkat(in, name.c_str(), 0));
    leave(Found::ours);
    return fresh.failure();
  }
  return Found::ours;
}

// It is named later through /proc/self/fd, which a chroot may lack.
bool nameableLater(int descriptor) {
  std::array<char, PATH_MAX> name{};
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  return uninterrupted([&] { return static_cast<int>(::readlink(link.c_str(), name.data(), name.size())); }) >
         0;
}

// Not open (kNoHandle) when `name` was taken meanwhile.
Expected<native::NewFile> makeNewFile(const native::Directory& directory, const std::string& name) {
  const int in = static_cast<int>(directory.handle);
  const std::string path = directory.pathOf(name);
  int descriptor = ::openat(in, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerOnly);
  bool named = false;
  if (descriptor >= 0 && !nameableLater(descriptor)) {
    ::close(descriptor);
    descriptor = -1;
    errno = EOPNOTSUPP;
  }
  // EOPNOTSUPP: a file system without unnamed files (vfat, most FUSE and
  // network ones); EISDIR and EINVAL: a kernel that has none.
  if (descriptor < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    return failure(errno, path);
  if (descriptor < 0) {
    const SignalsHeld held;
    descriptor = ::openat(in, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (descriptor < 0 && errno == EEXIST) return native::NewFile{};
    if (descriptor < 0) return failure(errno, path);
    named = true;
    native::removeOnExit(directory, name);
  }
  // The run's own, just made: never judged by the owner a file system shows
  // (one forced owner for every file: bindfs, vfat or CIFS with uid=).
  if (uninterrupted([&] { return ::flock(descriptor, LOCK_EX | LOCK_NB); }) != 0) {
    const Failure failed = failure(errno);
    ::close(descriptor);
    if (named) {
      native::removeOnExit({}, {});
      static_cast<void>(::unlinkat(in, name.c_str(), 0));
    }
    return failed;
  }
  return native::NewFile{descriptor, name, named};
}

constexpr int kMostNames = 8;

// A field of /proc/self/mountinfo has "\040" for a blank.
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

std::string mountInfo() {
  std::string text;
  const int file = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (file < 0) return text;
  std::array<char, 8192> block{};
  for (ssize_t count; (count = uninterrupted(
                           [&] { return static_cast<int>(::read(file, block.data(), block.size())); })) > 0;)
    text.append(block.data(), static_cast<std::size_t>(count));
  ::close(file);
  return text;
}

}  // namespace

bool native::appendOnly(const Directory& directory) {
  struct statx info {};
  const int in = static_cast<int>(directory.handle);
  if (uninterrupted([&] { return ::statx(in, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &info); }) != 0)
    return false;
  return (info.stx_attributes_mask & STATX_ATTR_APPEND) != 0 &&
         (info.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// The fixed name first, so that leftovers do not pile up.
Expected<native::NewFile> native::openNewFile(const Directory& directory, const std::string& name) {
  for (int attempt = 0; attempt < kMostNames; ++attempt) {
    const std::string candidate = attempt == 0 ? name : anotherName(name);
    int descriptor = -1;
    const Expected<Found> found = takeOver(directory, candidate, descriptor);
    if (!found) return found.failure();
    if (*found == Found::ours) return NewFile{descriptor, candidate, true};
    if (*found == Found::notOurs) continue;
    Expected<NewFile> made = makeNewFile(directory, candidate);
    if (!made || made->handle != File::kNoHandle) return made;
  }
  return failure(EEXIST, directory.pathOf(name));
}

// Through /proc: linkat with AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH.
Done native::nameNewFile(const Directory& directory, NewFile& file) {
  if (file.named) return {};
  const std::string link = "/proc/self/fd/" + std::to_string(file.handle);
  for (int attempt = 0; attempt < kMostNames; ++attempt) {
    const std::string candidate = attempt == 0 ? file.name : anotherName(file.name);
    const SignalsHeld held;
    if (::linkat(AT_FDCWD, link.c_str(), static_cast<int>(directory.handle), candidate.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      removeOnExit(directory, candidate);
      file.name = candidate;
      file.named = true;
      return {};
    }
    if (errno != EEXIST) return failure(errno, directory.pathOf(candidate));
  }
  return failure(EEXIST, directory.pathOf(file.name));
}

// The owner first, and only when it must change: that clears the set-user-ID
// bits, which the final mode puts back.  The ACL sets the mode's bits, so the
// mode of the user alone follows it.
Done native::copyAttributes(std::intptr_t from, std::intptr_t to) {
  const int old = static_cast<int>(from);
  const int made = static_cast<int>(to);
  struct stat before {};
  struct stat after {};
  if (::fstat(old, &before) != 0 || ::fstat(made, &after) != 0) return failure(errno);
  if (before.st_uid != after.st_uid && ::geteuid() != 0)
    return refused("belongs to another user, whom a new file could not be given to");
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
  Done kept = dropAttributesLacking(old, made);
  if (kept) kept = copyExtendedAttributes(old, made);
  if (kept) kept = posix::done(::fchmod(made, kOwnerOnly));
  return kept;
}

std::uint32_t native::finalMode(std::intptr_t old) {
  struct stat info {};
  if (old != File::kNoHandle && ::fstat(static_cast<int>(old), &info) == 0) return info.st_mode & 07777;
  // A plain create's: 0666 less the umask, which is only read by setting it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Done native::giveMode(std::intptr_t file, std::uint32_t mode) {
  return posix::done(::fchmod(static_cast<int>(file), static_cast<mode_t>(mode)));
}

// Only mounts whose root ends in the file's name: a dead network mount
// cannot hang the look.  Their point's device and inode decide (a btrfs
// subvolume's files do not show mountinfo's); a mount onto `path` itself
// refuses the rename.
bool native::boundElsewhere(std::intptr_t handle, const std::string& path) {
  struct stat file {};
  if (uninterrupted([&] { return ::fstat(static_cast<int>(handle), &file); }) != 0) return false;
  const std::string name = '/' + native::baseOf(path);
  const std::string text = mountInfo();
  for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    const std::string_view line(text.data() + start, end - start);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at < line.size() && fields.size() < 5;) {
      const std::size_t blank = std::min(line.find(' ', at), line.size());
      fields.push_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    if (fields.size() < 5) continue;
    const std::string root = unescaped(fields[3]);  // the part of its file system the mount shows
    const std::string point = unescaped(fields[4]);
    if (root == "/" || !root.ends_with(name) || point == path) continue;
    struct stat seen {};
    if (uninterrupted([&] { return ::stat(point.c_str(), &seen); }) == 0 && sameNode(seen, file)) return true;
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

void native::removeOnExit(const Directory& directory, const std::string& name) {
  pendingNewFileSet = 0;
  if (name.empty() || name.size() >= sizeof pendingNewFile) return;
  // Only signals still at their default: a program's own handler ends the
  // run through endBySameSignal, which removes the file too.
  static const bool caught = [] {
    catchEndingSignals(endBySameSignal, true);
    return std::atexit(removePendingNewFile) == 0;
  }();
  static_cast<void>(caught);
  std::memcpy(pendingNewFile, name.c_str(), name.size() + 1);
  pendingNewFileDirectory = static_cast<int>(directory.handle);
  pendingNewFileSet = 1;
}

}  // namespace host
