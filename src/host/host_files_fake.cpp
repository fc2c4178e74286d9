/*
 * Keeps a small file system in memory behind the calls a real host offers, and hands them out as a
 * table through native::platformCalls. One static state holds the files by path and the open
 * handles by number. A handle stores a path, an access and a position, so its file is looked up
 * again by name at each use. The functions in namespace fake work on that same state directly, so
 * what they change shows at once through handles already open.
 */
#include "host/host_files_fake.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "host/host_native.h"

namespace host {

namespace {

// Counts up from 1 and lies outside FakeState, so reset does not restart it: a file made after a
// reset cannot share an identity with one made before.
std::uint64_t nextIndex() {
  static std::uint64_t last = 0;
  return ++last;
}

// A new object takes a fresh index, while a move or copy carries the index along. So rename keeps
// a file's identity and putFile gives a new one.
struct FakeFile {
  std::string bytes;
  bool readOnly = false;
  bool directory = false;
  std::uint64_t index = nextIndex();  // its identity, shared by every name linked to it
};

struct OpenFake {
  std::string path;
  Access access = Access::read;
  // Can lie past the end of the file once cutFile has shortened it.
  std::size_t position = 0;
};

struct FakeState {
  std::map<std::string, FakeFile> files;
  std::map<std::intptr_t, OpenFake> open;
  // Starts at 3 because 0, 1 and 2 are the standard streams, and writeSome sends 1 and 2 to the
  // real ones.
  std::intptr_t nextHandle = 3;
};

FakeState& state() {
  static FakeState s;
  return s;
}

// The handle keeps a path and no pointer, so rename has only paths to rewrite.
FakeFile& fileOf(const OpenFake& open) { return state().files[open.path]; }

// A call on a handle the in-memory host never gave.
Failure noSuchHandle() { return {FileError::other}; }

using native::Opened;
using native::Status;

// The read-only mark and the directory flag are not checked here; the caller learns of them
// through status.
Expected<Opened> open(const std::string& path, Access access, bool create) {
  FakeState& s = state();
  const bool created = create && s.files.find(path) == s.files.end();
  if (created) s.files.try_emplace(path);
  if (s.files.find(path) == s.files.end()) return Failure{FileError::notFound};
  const std::intptr_t handle = s.nextHandle++;
  s.open[handle] = OpenFake{path, access, 0};
  return Opened{handle, created};
}

// No links and no FIFOs in memory.
Expected<Opened> openShown(const std::string& path) { return open(path, Access::read, false); }

// The index stands in for the modification time too, so a replaced file differs in both even when
// its size is the same.
Status statusOf(const FakeFile& file) {
  return Status{file.directory ? FileKind::directory : FileKind::regular, file.readOnly,
                FileId{1, file.index, true, file.bytes.size(), static_cast<std::int64_t>(file.index)}};
}

Expected<Status> status(std::intptr_t handle) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return noSuchHandle();
  return statusOf(fileOf(found->second));
}

Expected<Status> statusByName(const std::string& path) {
  const auto found = state().files.find(path);
  if (found == state().files.end()) return Failure{FileError::notFound};
  return statusOf(found->second);
}

// The erase count tells whether the handle was open, so closing it a second time fails.
Done close(std::intptr_t handle) {
  if (state().open.erase(handle) != 1) return noSuchHandle();
  return {};
}

Expected<std::size_t> writeSome(std::intptr_t handle, std::span<const unsigned char> bytes) {
  FakeState& s = state();
  // The standard streams are the test program's own.
  if (handle == 1 || handle == 2) {
    std::FILE* stream = handle == 1 ? stdout : stderr;
    const std::size_t count = std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // The flush brings out a device error in this call, which the stream's buffer could otherwise
    // hold back until a later one.
    if (std::fflush(stream) != 0 || count == 0) return Failure{FileError::deviceIo};
    return count;
  }
  const auto found = s.open.find(handle);
  // An unknown handle fails here with accessDenied, not with noSuchHandle as in the other calls.
  if (found == s.open.end() || found->second.access == Access::read) return Failure{FileError::accessDenied};
  OpenFake& open = found->second;
  std::string& contents = fileOf(open).bytes;
  // Grows the file only when the write passes its end: 4 bytes held, position 3 and 5 bytes to
  // write give 8. A gap left by cutFile is filled with zero bytes.
  if (contents.size() < open.position + bytes.size()) contents.resize(open.position + bytes.size());
  std::copy(bytes.begin(), bytes.end(), contents.begin() + static_cast<std::ptrdiff_t>(open.position));
  open.position += bytes.size();
  return bytes.size();
}

Expected<std::size_t> readSome(std::intptr_t handle, std::span<unsigned char> buffer) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return noSuchHandle();
  OpenFake& open = found->second;
  const std::string& bytes = fileOf(open).bytes;
  // The inner min keeps the unsigned subtraction from wrapping when the position is past the end:
  // with 5 bytes and position 8 it gives 5 - 5 = 0, the end of the file.
  const std::size_t count = std::min(buffer.size(), bytes.size() - std::min(bytes.size(), open.position));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open.position), count, buffer.begin());
  open.position += count;
  return count;
}

Expected<std::size_t> readSomeAt(std::intptr_t handle, std::uint64_t offset,
                                 std::span<unsigned char> buffer) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return noSuchHandle();
  const std::string& bytes = fileOf(found->second).bytes;
  // An offset at or past the end reads nothing, which also keeps the subtraction below from
  // wrapping. With 10 bytes, offset 8 and a buffer of 4, the count is 2.
  if (offset >= bytes.size()) return std::size_t{0};
  const std::size_t count = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
  return count;
}

Done truncate(std::intptr_t handle) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return noSuchHandle();
  fileOf(found->second).bytes.clear();
  // Without this the next write would start at the old position and leave zero bytes before it.
  found->second.position = 0;
  return {};
}

Done flush(std::intptr_t handle) {
  if (state().open.count(handle) != 1) return noSuchHandle();
  return {};
}

// The copy starts at the original's position, and from then on the two move apart.
Expected<Opened> duplicate(std::intptr_t handle) {
  FakeState& s = state();
  const auto found = s.open.find(handle);
  if (found == s.open.end()) return noSuchHandle();
  const std::intptr_t held = s.nextHandle++;
  s.open[held] = found->second;
  return Opened{held, false};
}

Done rename(const native::Directory& directory, const std::string& fromName, const std::string& toName) {
  const std::string from = directory.pathOf(fromName);
  const std::string to = directory.pathOf(toName);
  FakeState& s = state();
  const auto found = s.files.find(from);
  if (found == s.files.end()) return Failure{FileError::notFound};
  // Moved out before the erase, which ends the iterator's life. Taking the entry out first also
  // makes a rename onto the same name work.
  FakeFile moved = std::move(found->second);
  s.files.erase(found);
  s.files[to] = std::move(moved);
  // Handles open on the old name follow the file, since they find it by path.
  for (auto& [handle, open] : s.open) {
    if (open.path == from) open.path = to;
  }
  return {};
}

Done remove(const native::Directory& directory, const std::string& name) {
  if (state().files.erase(directory.pathOf(name)) != 1) return Failure{FileError::notFound};
  return {};
}

Done flushDirectory(const native::Directory&) { return {}; }

Expected<std::string> currentDirectory() { return std::string("/"); }

FileId standardStream(int) { return {}; }

std::intptr_t standardHandle(int stream) { return stream; }

// The in-memory host's failures are the test's own.
std::string_view systemMessage(long) { return "a fault the test planned"; }

}  // namespace

// Through the table's open, so that a test closes the directory by its create.
Expected<native::NewFile> native::openNewFile(const Directory& directory, const std::string& name) {
  const std::string path = directory.pathOf(name);
  const auto opened = calls().open(path, Access::readWrite, true);
  if (!opened) return opened.failure();
  // A fresh FakeFile drops the bytes, marks and identity of a leftover with that name. The handle
  // just opened finds the new one, as it looks the path up again.
  state().files[path] = FakeFile{};
  return NewFile{opened->handle, name, true};
}

Done native::nameNewFile(const Directory&, NewFile&) { return {}; }

bool native::appendOnly(const Directory&) { return false; }

bool native::boundElsewhere(std::intptr_t, const std::string&) { return false; }

Done native::copyAttributes(std::intptr_t, std::intptr_t) { return {}; }
std::uint32_t native::finalMode(std::intptr_t) { return 0; }
Done native::giveMode(std::intptr_t, std::uint32_t) { return {}; }

// Every step is offered in memory, and no signal ends a test.
bool native::notOffered(Step, const Reason&) { return false; }
void native::removeOnExit(const Directory&, const std::string&) {}

native::Calls native::platformCalls() {
  return {
      .open = open,
      .openShown = openShown,
      .status = status,
      .statusByName = statusByName,
      .readSome = readSome,
      .readSomeAt = readSomeAt,
      .writeSome = writeSome,
      .truncate = truncate,
      .flush = flush,
      .close = close,
      .duplicate = duplicate,
      .rename = rename,
      .remove = remove,
      .flushDirectory = flushDirectory,
      .currentDirectory = currentDirectory,
      .standardStream = standardStream,
      .standardHandle = standardHandle,
      .systemMessage = systemMessage,
  };
}

// No links in memory, and every file a name of its own: the name is kept.
Expected<HeldName> holdName(const std::string& path, bool) {
  // For "/data/news.txt" the last part is "news.txt"; a name without a slash is its own last part.
  const auto slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return HeldName{HeldDirectory{}, std::move(last), path, state().files.count(path) == 1};
}

// The in-memory host holds no directories.
void native::releaseDirectory(std::intptr_t) {}

Expected<native::Opened> native::openHeldFile(const HeldName& name, Access access, bool create) {
  return calls().open(name.text, access, create);
}

// Names as on a POSIX host: no drives, and "/" between the parts.
Expected<std::string> pathFor(std::string_view name) { return native::pathWithoutDrives(name); }

// The in-memory files all lie in the root directory.
Expected<std::string> absoluteName(std::string_view name) {
  // A leading backslash counts as the root too. "news.txt" becomes "/news.txt".
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return std::string(name);
  return "/" + std::string(name);
}

// The in-memory files have no owners.
std::optional<Owners> otherUsersFile(const std::string&) { return std::nullopt; }

namespace fake {

// Drops the open handles as well, and numbering starts at 3 again, so a handle kept across a reset
// may come to mean another file.
void reset() { state() = FakeState{}; }

void putFile(const std::string& path, std::string bytes) {
  state().files[path] = FakeFile{std::move(bytes), false};
}

std::optional<std::string> fileBytes(const std::string& path) {
  const auto found = state().files.find(path);
  if (found == state().files.end()) return std::nullopt;
  return found->second.bytes;
}

// Makes an empty file if the path is not there yet, as putDirectory and cutFile do.
void markReadOnly(const std::string& path) { state().files[path].readOnly = true; }

void putDirectory(const std::string& path) { state().files[path].directory = true; }

void cutFile(const std::string& path, std::size_t length) {
  std::string& bytes = state().files[path].bytes;
  // The min lets a file only shrink: a length of 10 leaves a file of 4 bytes as it is.
  bytes.resize(std::min(bytes.size(), length));
}

}  // namespace fake

}  // namespace host
