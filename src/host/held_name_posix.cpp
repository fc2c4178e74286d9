// holdName on a POSIX host.  A stranger who swaps a part of a name between
// a check and the use wins, so each part is opened relative to the one
// before (O_PATH | O_NOFOLLOW) and a link is read from its own descriptor,
// without /proc, which a chroot often lacks.
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <utility>

#include "host/posix.h"

namespace host {

using posix::failure;
using posix::refused;

namespace {

// As many links as the system itself follows before it calls it a loop.
constexpr int kMostLinks = 40;

Failure pathFailure(int error) { return {FileError::pathNotFound, {error, {}}}; }

// Each part's handle, a link's or a file's too, is held and let go as a
// held directory is.
int fd(const HeldDirectory& handle) { return static_cast<int>(handle.native()); }

HeldDirectory openPart(int at, const char* part, int flags) {
  return HeldDirectory(native::uninterrupted([&] { return ::openat(at, part, O_PATH | O_CLOEXEC | flags); }));
}

std::deque<std::string> partsOf(std::string_view name) {
  std::deque<std::string> parts;
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (end > start) parts.emplace_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The name of each directory the walk reaches, with every link replaced by
// what it leads to, so that ".." takes off the last part as the walk does.
class Text {
 public:
  void from(std::string start) { text_ = std::move(start); }
  void down(const std::string& part) {
    if (!text_.empty() && !text_.ends_with('/')) text_ += '/';
    text_ += part;
  }
  void up() {
    if (text_ == "/") return;
    const std::size_t slash = text_.find_last_of('/');
    const std::string_view lastPart =
        slash == std::string::npos ? std::string_view(text_) : std::string_view(text_).substr(slash + 1);
    if (text_.empty() || lastPart == "..")
      down("..");
    else if (slash == std::string::npos)
      text_.clear();
    else
      text_.erase(slash == 0 ? 1 : slash);
  }
  std::string with(const std::string& part) const {
    if (text_.empty()) return part;
    return text_.ends_with('/') ? text_ + part : text_ + '/' + part;
  }
  std::string directory() const { return text_.empty() ? "." : text_; }

 private:
  std::string text_;
};

HeldName held(HeldDirectory directory, std::string last, std::string text, bool exists) {
  return {std::move(directory), std::move(last), std::move(text), exists};
}

// The system's own rule for links in a sticky world-writable directory (/tmp).
bool followedByTheSystemsRule(const struct stat& link, int directory) {
  struct stat info {};
  if (native::uninterrupted([&] { return ::fstat(directory, &info); }) != 0) return true;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == info.st_uid;
}

// A link to what a process has open (/proc/self/fd/N) reads as a name from
// the root that may be another file by now, or as "pipe:[1234]".
bool leadsToAnOpenFile(int link, std::string_view leads) {
  struct statfs system {};
  if (native::uninterrupted([&] { return ::fstatfs(link, &system); }) != 0 ||
      system.f_type != PROC_SUPER_MAGIC)
    return false;
  return leads.starts_with('/') || leads.find(":[") != std::string_view::npos;
}

}  // namespace

void native::releaseDirectory(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

Expected<HeldName> holdName(const std::string& path, bool refuseStrangersLinks) {
  if (path.empty()) return pathFailure(ENOENT);
  const bool asRoot = refuseStrangersLinks && ::geteuid() == 0;
  Text text;
  HeldDirectory directory;
  if (path.starts_with('/')) {
    text.from("/");
    directory = openPart(AT_FDCWD, "/", O_DIRECTORY);
  } else {
    // The current directory by its own name, else the name as given.
    const Expected<std::string> here = native::currentDirectoryName();
    if (here && here->starts_with('/')) text.from(*here);
    directory = openPart(AT_FDCWD, ".", O_DIRECTORY);
  }
  if (!directory.isOpen()) return failure(errno, path);
  std::deque<std::string> rest = partsOf(path);
  // A missing file at the end of a link names no file that could be made.
  bool linkAtTheEnd = false;
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    if (part == "." || part == "..") {
      if (part == "..") {
        HeldDirectory up = openPart(fd(directory), "..", O_DIRECTORY);
        if (!up.isOpen()) return failure(errno, path);
        directory = std::move(up);
        text.up();
      }
      if (last) return held(std::move(directory), ".", text.directory(), true);
      continue;
    }
    // Opened as a directory first, which is what mounts an automount point
    // (autofs: /home, /net); only one that is no directory is opened again.
    HeldDirectory next = openPart(fd(directory), part.c_str(), last ? O_NOFOLLOW : O_NOFOLLOW | O_DIRECTORY);
    if (!last && !next.isOpen() && errno == ENOTDIR) next = openPart(fd(directory), part.c_str(), O_NOFOLLOW);
    if (!next.isOpen()) {
      const int error = errno;
      if (error == ENOENT && last && !linkAtTheEnd)
        return held(std::move(directory), part, text.with(part), false);
      if (error == ENOENT || error == ENOTDIR) return pathFailure(error);
      return failure(error, path);
    }
    struct stat info {};
    if (native::uninterrupted([&] { return ::fstat(fd(next), &info); }) != 0) return failure(errno, path);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMostLinks) return pathFailure(ELOOP);
      if (asRoot && info.st_uid != 0)
        return refused("is a symbolic link of another user, which a run as root does not follow");
      if (!followedByTheSystemsRule(info, fd(directory))) return failure(EACCES, path);
      std::array<char, PATH_MAX> target{};
      const ssize_t length =
          native::uninterrupted([&] { return ::readlinkat(fd(next), "", target.data(), target.size()); });
      if (length < 0) return failure(errno, path);
      if (static_cast<std::size_t>(length) == target.size()) return failure(ENAMETOOLONG, path);
      if (length == 0) return pathFailure(ENOENT);
      const std::string_view leads(target.data(), static_cast<std::size_t>(length));
      if (leadsToAnOpenFile(fd(next), leads))
        return refused("leads through /proc to a file a process has open, which the run does not follow");
      if (leads.starts_with('/')) {
        HeldDirectory root = openPart(AT_FDCWD, "/", O_DIRECTORY);
        if (!root.isOpen()) return failure(errno, path);
        directory = std::move(root);
        text.from("/");
      }
      std::deque<std::string> more = partsOf(leads);
      // A link to "/" or to "." ends at the directory it names.
      if (last && more.empty()) more.emplace_back(".");
      linkAtTheEnd = last || linkAtTheEnd;
      rest.insert(rest.begin(), more.begin(), more.end());
      continue;
    }
    if (last) return held(std::move(directory), part, text.with(part), true);
    if (!S_ISDIR(info.st_mode)) return pathFailure(ENOTDIR);
    directory = std::move(next);
    text.down(part);
  }
  // A name of nothing but separators: the root itself.
  return held(std::move(directory), ".", text.directory(), true);
}

}  // namespace host
