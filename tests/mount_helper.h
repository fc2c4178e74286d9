// The one way a test mounts a file system of its own: a tmpfs of a chosen
// size, an overlay as a container's root is, an ext2 or btrfs disk in a
// file, a file or directory bound elsewhere, or a view of a directory through the tests'
// own pass-through FUSE file system (passthrough_fs.cpp).  Each is
// unmounted when the test ends; where it cannot be mounted, `error` says why.
// Header only; Linux, and root to mount.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

class TestMount {
 public:
  // A tmpfs at `where` with mount options such as "size=64k,nr_inodes=8".
  static TestMount tmpfs(const fs::path& where, const std::string& options) {
    return TestMount(where, "tmpfs", options);
  }
  // An overlay of `lower` under `upper` (with `work` beside it) at `where`.
  static TestMount overlay(const fs::path& where, const fs::path& lower, const fs::path& upper,
                           const fs::path& work) {
    fs::create_directories(upper);
    fs::create_directories(work);
    return TestMount(
        where, "overlay",
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string());
  }
  // `source` seen at `where` through the pass-through file system, which
  // numbers each name apart as libfuse does by default.
  static TestMount passThrough(const fs::path& source, const fs::path& where) {
    return TestMount(where, source);
  }

  // `source` seen at `where` through bindfs with `options`
  // ("--force-user=bbs"): a FUSE file system that shows every file as one
  // owner, as CIFS or vfat with uid= do.
  static TestMount bindfs(const fs::path& source, const fs::path& where,
                          const std::vector<std::string>& options) {
    return TestMount(source, where, options);
  }

  // `source`, a file or a directory, bound at `where`, which is one too.
  static TestMount bind(const fs::path& source, const fs::path& where) {
    return TestMount(source, where, Bound{});
  }
  // A new ext2 file system of `size` ("4M") in the file `image`, mounted at
  // `where` through a loop device: a disk of the test's own, whose free
  // inode numbers are given again lowest first.
  static TestMount ext2(const fs::path& image, const fs::path& where, const std::string& size) {
    return TestMount(where, image, {"mkfs.ext2", "-q", "-F", image.string(), size}, Disk{});
  }
  // A new btrfs file system in the file `image` (128 MiB, sparse), mounted
  // at `where` through a loop device: subvolumes of its own
  // (`btrfs subvolume create`) show devices of their own.
  static TestMount btrfs(const fs::path& image, const fs::path& where) {
    { std::ofstream{image}; }
    fs::resize_file(image, 128 << 20);
    return TestMount(where, image, {"mkfs.btrfs", "-q", "-f", image.string()}, Disk{});
  }

  ~TestMount() {
    if (!mounted_) return;
    // A FUSE daemon ends once its file system is unmounted.
    if (::umount2(where_.c_str(), 0) != 0) ::umount2(where_.c_str(), MNT_DETACH);
    if (daemon_.started()) static_cast<void>(daemon_.finish());
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // From now on the file system takes no change at all.
  bool makeReadOnly() {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // From now on no device on it can be opened (nodev), as in a container's /tmp.
  bool takeNoDevices() {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_NODEV, nullptr) == 0;
  }

 private:
  explicit TestMount(const fs::path& where) : where_(where) { fs::create_directories(where); }
  TestMount(const fs::path& where, const std::string& type, const std::string& options) : TestMount(where) {
    if (::mount(("zelvik-" + type).c_str(), where.c_str(), type.c_str(), 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = "cannot mount " + type + " (" + std::strerror(errno) + ")";
    }
  }

  struct Bound {};
  TestMount(const fs::path& source, const fs::path& where, Bound) : where_(where) {
    mounted_ = ::mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_) error_ = std::string("cannot bind ") + source.string() + " (" + std::strerror(errno) + ")";
  }

  TestMount(const fs::path& source, const fs::path& where, const std::vector<std::string>& options)
      : TestMount(where) {
    const std::string bindfs = programInPath("bindfs");
    if (bindfs.empty()) {
      error_ = "needs bindfs (apt-get install bindfs)";
      return;
    }
    ChildOptions mount;
    mount.command = {bindfs};
    mount.command.insert(mount.command.end(), options.begin(), options.end());
    mount.command.push_back(source.string());
    mount.command.push_back(where.string());
    const ChildEnd mounted = runChild(mount);
    mounted_ = mounted.status == 0;
    if (!mounted_) error_ = "bindfs failed: " + mounted.errors;
  }

  struct Disk {};
  // `make` the command that makes the file system in `image`.
  TestMount(const fs::path& where, const fs::path& image, std::vector<std::string> make, Disk)
      : TestMount(where) {
    const std::string mkfs = programInPath(make[0]);
    const std::string mount = programInPath("mount");
    if (mkfs.empty() || mount.empty()) {
      error_ = "needs " + make[0] + " and mount";
      return;
    }
    make[0] = mkfs;
    ChildOptions making;
    making.command = make;
    const ChildEnd made = runChild(making);
    if (made.status != 0) {
      error_ = make[0] + " failed: " + made.errors;
      return;
    }
    ChildOptions attach;
    attach.command = {mount, "-o", "loop", image.string(), where.string()};
    const ChildEnd attached = runChild(attach);
    mounted_ = attached.status == 0;
    if (!mounted_) error_ = "cannot mount a loop device here: " + attached.errors;
  }

  // The pass-through view.
  TestMount(const fs::path& where, const fs::path& source) : TestMount(where) {
#ifdef ZELVIK_PASSTHROUGH_FS
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      error_ = "no pipe";
      return;
    }
    ChildOptions daemon;
    daemon.command = {ZELVIK_PASSTHROUGH_FS, source.string(), where.string(), "3"};
    // What it says goes where the test's own words go.
    daemon.output = given(1);
    daemon.errors = given(2);
    daemon.handedOver = {ready[1]};
    daemon_ = ChildProcess(daemon);
    ::close(ready[1]);
    // One byte once it is mounted; the end of the pipe when it gave up.
    char byte = 0;
    mounted_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!mounted_) error_ = "the pass-through file system could not be mounted";
#else
    static_cast<void>(source);
    error_ = "built without libfuse3, so without the pass-through file system";
#endif
  }

  fs::path where_;
  ChildProcess daemon_;
  bool mounted_ = false;
  std::string error_;
};
