#include "host/host_files_fake.h"

#include <algorithm>
#include <map>
#include <utility>

#include "host/file_owner.h"
#include "host/host_native.h"

namespace host {

namespace {

std::uint64_t nextIndex() {
  static std::uint64_t last = 0;
  return ++last;
}

struct FakeFile {
  std::string bytes;
  bool readOnly = false;
  bool directory = false;
  std::uint64_t index = nextIndex();  // its identity, shared by every name linked to it
};

struct OpenFake {
  std::string path;
  Access access = Access::read;
  std::size_t position = 0;
};

struct FakeState {
  std::map<std::string, FakeFile> files;
  std::map<std::intptr_t, OpenFake> open;
  std::intptr_t nextHandle = 3;
  std::vector<std::size_t> writeCalls;
  std::size_t bytesWritten = 0;
  std::optional<std::size_t> writeLimit;
  FileError writeError = FileError::none;
  FileError nextCreateError = FileError::none;
  std::size_t reads = 0;
  std::size_t failReadsFrom = 0;
  FileError readError = FileError::none;
  std::size_t shrinkAfter = 0;
  std::size_t shrinkLength = 0;
  std::size_t shrinkEvery = 0;
};

FakeState& state() {
  static FakeState s;
  return s;
}

FakeFile& fileOf(const OpenFake& open) { return state().files[open.path]; }

// Counts a read and applies the faults planned for it.
FileError startRead(OpenFake& open) {
  FakeState& s = state();
  ++s.reads;
  if (s.failReadsFrom != 0 && s.reads >= s.failReadsFrom) return s.readError;
  if (s.shrinkAfter != 0 && s.reads == s.shrinkAfter + 1) {
    std::string& bytes = fileOf(open).bytes;
    bytes.resize(std::min(bytes.size(), s.shrinkLength));
  }
  if (s.shrinkEvery != 0) {
    std::string& bytes = fileOf(open).bytes;
    bytes.resize(bytes.size() - std::min(bytes.size(), s.shrinkEvery));
  }
  return FileError::none;
}

}  // namespace

namespace native::platform {

Opened open(const std::string& path, Access access, bool create) {
  FakeState& s = state();
  if (create && s.nextCreateError != FileError::none) {
    return {File::kNoHandle, std::exchange(s.nextCreateError, FileError::none), false};
  }
  const bool created = create && s.files.find(path) == s.files.end();
  if (created) s.files.try_emplace(path);
  if (s.files.find(path) == s.files.end()) return {File::kNoHandle, FileError::notFound, false};
  const std::intptr_t handle = s.nextHandle++;
  s.open[handle] = OpenFake{path, access, 0};
  return {handle, FileError::none, created};
}

// No links and no FIFOs in memory.
Opened openShown(const std::string& path) { return open(path, Access::read, false); }

Status status(std::intptr_t handle) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return {FileError::other, FileKind::regular, false, {}};
  const FakeFile& file = fileOf(found->second);
  return {FileError::none, file.directory ? FileKind::directory : FileKind::regular, file.readOnly,
          FileId{1, file.index, true, file.bytes.size(), static_cast<std::int64_t>(file.index)}};
}

Outcome close(std::intptr_t handle) {
  return {state().open.erase(handle) == 1 ? FileError::none : FileError::other};
}

// Takes what the planned room allows, and fails for the rest.
Count writeSome(std::intptr_t handle, std::span<const unsigned char> bytes) {
  FakeState& s = state();
  const auto found = s.open.find(handle);
  if (found == s.open.end() || found->second.access == Access::read) return {0, FileError::accessDenied};
  OpenFake& open = found->second;
  s.writeCalls.push_back(bytes.size());
  std::size_t room = bytes.size();
  if (s.writeLimit) room = std::min(room, *s.writeLimit - std::min(*s.writeLimit, s.bytesWritten));
  std::string& contents = fileOf(open).bytes;
  if (contents.size() < open.position + room) contents.resize(open.position + room);
  std::copy_n(bytes.begin(), room, contents.begin() + static_cast<std::ptrdiff_t>(open.position));
  open.position += room;
  s.bytesWritten += room;
  return {room, room < bytes.size() ? s.writeError : FileError::none};
}

Count readSome(std::intptr_t handle, std::span<unsigned char> buffer) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return {0, FileError::other};
  OpenFake& open = found->second;
  if (const FileError error = startRead(open); error != FileError::none) return {0, error};
  const std::string& bytes = fileOf(open).bytes;
  const std::size_t count = std::min(buffer.size(), bytes.size() - std::min(bytes.size(), open.position));
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(open.position), count, buffer.begin());
  open.position += count;
  return {count, FileError::none};
}

Count readSomeAt(std::intptr_t handle, std::uint64_t offset, std::span<unsigned char> buffer) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return {0, FileError::other};
  if (const FileError error = startRead(found->second); error != FileError::none) return {0, error};
  const std::string& bytes = fileOf(found->second).bytes;
  if (offset >= bytes.size()) return {0, FileError::none};
  const std::size_t count = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
  return {count, FileError::none};
}

Outcome truncate(std::intptr_t handle) {
  const auto found = state().open.find(handle);
  if (found == state().open.end()) return {FileError::other};
  fileOf(found->second).bytes.clear();
  found->second.position = 0;
  return {};
}

Outcome flush(std::intptr_t handle) {
  return {state().open.count(handle) == 1 ? FileError::none : FileError::other};
}

Link readLink(const std::string&) { return {}; }

Made createUnique(const std::string& directory) {
  FakeState& s = state();
  // A planned failure to create stays planned for the plain create that
  // follows, so that it is reported where a create is.
  if (s.nextCreateError != FileError::none) return {File::kNoHandle, "", s.nextCreateError};
  const std::string path = (directory == "." ? "" : directory + "/") + ".zelvik-new";
  s.files[path] = FakeFile{};
  const std::intptr_t handle = s.nextHandle++;
  s.open[handle] = OpenFake{path, Access::write, 0};
  return {handle, path, FileError::none};
}

void removeLeftovers(const std::string&) {}

Outcome copyAttributes(std::intptr_t, std::intptr_t) { return {}; }

Outcome rename(const std::string& from, const std::string& to) {
  FakeState& s = state();
  const auto found = s.files.find(from);
  if (found == s.files.end()) return {FileError::notFound};
  FakeFile moved = std::move(found->second);
  s.files.erase(found);
  s.files[to] = std::move(moved);
  for (auto& [handle, open] : s.open) {
    if (open.path == from) open.path = to;
  }
  return {};
}

Outcome remove(const std::string& path) {
  return {state().files.erase(path) == 1 ? FileError::none : FileError::notFound};
}

Outcome flushDirectory(const std::string&) { return {}; }

Directory currentDirectory() { return {"/", FileError::none, false, {}}; }

FileId standardStream(int) { return {}; }

// The in-memory host's failures are the test's own.
std::string_view systemMessage(long) { return "a fault the test planned"; }

}  // namespace native::platform

// Names as on a POSIX host: no drives, and "/" between the parts.
Path pathFor(std::string_view name) { return native::pathWithoutDrives(name); }

// The in-memory files all lie in the root directory.
AbsoluteName absoluteName(std::string_view name) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return {std::string(name), false, {}};
  return {"/" + std::string(name), false, {}};
}

// The in-memory files have no owners.
std::optional<Owners> otherUsersFile(const std::string&) { return std::nullopt; }

namespace fake {

void reset() { state() = FakeState{}; }

void putFile(const std::string& path, std::string bytes) {
  state().files[path] = FakeFile{std::move(bytes), false};
}

std::optional<std::string> fileBytes(const std::string& path) {
  const auto found = state().files.find(path);
  if (found == state().files.end()) return std::nullopt;
  return found->second.bytes;
}

void markReadOnly(const std::string& path) { state().files[path].readOnly = true; }

void putDirectory(const std::string& path) { state().files[path].directory = true; }

const std::vector<std::size_t>& writeCalls() { return state().writeCalls; }

void failWritesAfter(std::size_t bytes, FileError error) {
  state().writeLimit = bytes;
  state().writeError = error;
}

void failNextCreate(FileError error) { state().nextCreateError = error; }

void failReadsFrom(std::size_t call, FileError error) {
  state().failReadsFrom = call;
  state().readError = error;
}

void shrinkAfterRead(std::size_t call, std::size_t length) {
  state().shrinkAfter = call;
  state().shrinkLength = length;
}

void shrinkEveryRead(std::size_t bytes) { state().shrinkEvery = bytes; }

}  // namespace fake

}  // namespace host
