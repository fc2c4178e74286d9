// A pass-through file system for the whole-run tests: the directory SOURCE
// seen at MOUNTPOINT, every operation done on the file of the same name in
// SOURCE.
//
//   zelvik_passthrough_fs SOURCE MOUNTPOINT READY_FD
//
// It runs in the foreground, writes one byte to READY_FD once the file system
// is mounted, and ends when it is unmounted.  Its inode numbers are libfuse's
// own, one for each name (no use_ino): two hard links of one file show two
// numbers, the file system on which a device-and-inode comparison cannot tell
// that two names are one file.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int source = -1;  // the directory shown
int ready = -1;

// The name inside SOURCE: FUSE gives every name from the root of the mount.
const char* inSource(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int result(int returned) { return returned < 0 ? -errno : 0; }

void* doInit(fuse_conn_info*, fuse_config* config) {
  // A name removed while open goes at once, as on a disk, instead of living
  // on as a hidden file of the library's until its last close.
  config->hard_remove = 1;
  const char byte = 1;
  if (::write(ready, &byte, 1) != 1) std::perror("zelvik_passthrough_fs: ready");
  ::close(ready);
  return nullptr;
}

int doGetattr(const char* path, struct stat* info, fuse_file_info* file) {
  if (file != nullptr) return result(::fstat(static_cast<int>(file->fh), info));
  return result(::fstatat(source, inSource(path), info, AT_SYMLINK_NOFOLLOW));
}

int doReadlink(const char* path, char* buffer, size_t size) {
  const ssize_t length = ::readlinkat(source, inSource(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int doMknod(const char* path, mode_t mode, dev_t device) {
  return result(::mknodat(source, inSource(path), mode, device));
}

int doMkdir(const char* path, mode_t mode) { return result(::mkdirat(source, inSource(path), mode)); }
int doUnlink(const char* path) { return result(::unlinkat(source, inSource(path), 0)); }
int doRmdir(const char* path) { return result(::unlinkat(source, inSource(path), AT_REMOVEDIR)); }

int doSymlink(const char* target, const char* path) {
  return result(::symlinkat(target, source, inSource(path)));
}

int doRename(const char* from, const char* to, unsigned int flags) {
  return result(::renameat2(source, inSource(from), source, inSource(to), flags));
}

int doLink(const char* from, const char* to) {
  return result(::linkat(source, inSource(from), source, inSource(to), 0));
}

int doChmod(const char* path, mode_t mode, fuse_file_info* file) {
  if (file != nullptr) return result(::fchmod(static_cast<int>(file->fh), mode));
  return result(::fchmodat(source, inSource(path), mode, 0));
}

int doChown(const char* path, uid_t user, gid_t group, fuse_file_info* file) {
  if (file != nullptr) return result(::fchown(static_cast<int>(file->fh), user, group));
  return result(::fchownat(source, inSource(path), user, group, AT_SYMLINK_NOFOLLOW));
}

int doTruncate(const char* path, off_t length, fuse_file_info* file) {
  if (file != nullptr) return result(::ftruncate(static_cast<int>(file->fh), length));
  const int opened = ::openat(source, inSource(path), O_WRONLY);
  if (opened < 0) return -errno;
  const int cut = result(::ftruncate(opened, length));
  ::close(opened);
  return cut;
}

int doUtimens(const char* path, const timespec times[2], fuse_file_info* file) {
  if (file != nullptr) return result(::futimens(static_cast<int>(file->fh), times));
  return result(::utimensat(source, inSource(path), times, AT_SYMLINK_NOFOLLOW));
}

int doOpen(const char* path, fuse_file_info* file) {
  const int opened = ::openat(source, inSource(path), file->flags);
  if (opened < 0) return -errno;
  file->fh = static_cast<uint64_t>(opened);
  return 0;
}

int doCreate(const char* path, mode_t mode, fuse_file_info* file) {
  const int opened = ::openat(source, inSource(path), file->flags | O_CREAT, mode);
  if (opened < 0) return -errno;
  file->fh = static_cast<uint64_t>(opened);
  return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t count = ::pread(static_cast<int>(file->fh), buffer, size, offset);
  return count < 0 ? -errno : static_cast<int>(count);
}

int doWrite(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  const ssize_t count = ::pwrite(static_cast<int>(file->fh), buffer, size, offset);
  return count < 0 ? -errno : static_cast<int>(count);
}

int doStatfs(const char*, struct statvfs* info) { return result(::fstatvfs(source, info)); }

int doRelease(const char*, fuse_file_info* file) {
  ::close(static_cast<int>(file->fh));
  return 0;
}

int doFsync(const char*, int dataOnly, fuse_file_info* file) {
  const int fd = static_cast<int>(file->fh);
  return result(dataOnly != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int doReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
  const int opened = ::openat(source, inSource(path), O_RDONLY | O_DIRECTORY);
  if (opened < 0) return -errno;
  DIR* entries = ::fdopendir(opened);
  if (entries == nullptr) {
    ::close(opened);
    return -errno;
  }
  while (const dirent* entry = ::readdir(entries)) {
    struct stat info {};
    info.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(entries);
  return 0;
}

int doFsyncdir(const char* path, int, fuse_file_info*) {
  const int opened = ::openat(source, inSource(path), O_RDONLY | O_DIRECTORY);
  if (opened < 0) return -errno;
  const int synced = result(::fsync(opened));
  ::close(opened);
  return synced;
}

int doAccess(const char* path, int mode) { return result(::faccessat(source, inSource(path), mode, 0)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zelvik_passthrough_fs SOURCE MOUNTPOINT READY_FD\n");
    return 2;
  }
  source = ::open(argv[1], O_RDONLY | O_DIRECTORY);
  if (source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  ready = std::atoi(argv[3]);

  fuse_operations operations{};
  operations.init = doInit;
  operations.getattr = doGetattr;
  operations.readlink = doReadlink;
  operations.mknod = doMknod;
  operations.mkdir = doMkdir;
  operations.unlink = doUnlink;
  operations.rmdir = doRmdir;
  operations.symlink = doSymlink;
  operations.rename = doRename;
  operations.link = doLink;
  operations.chmod = doChmod;
  operations.chown = doChown;
  operations.truncate = doTruncate;
  operations.utimens = doUtimens;
  operations.open = doOpen;
  operations.create = doCreate;
  operations.read = doRead;
  operations.write = doWrite;
  operations.statfs = doStatfs;
  operations.release = doRelease;
  operations.fsync = doFsync;
  operations.readdir = doReaddir;
  operations.fsyncdir = doFsyncdir;
  operations.access = doAccess;

  // In the foreground, one request at a time.
  char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[2], nullptr};
  return fuse_main(4, fuseArguments, &operations, nullptr);
}
