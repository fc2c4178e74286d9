// The whole-run helper on a Windows host: a watched run is a plain run here.
#include "run_helper_win32.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

const HostTraits kHost{.beforeExec = false,
                       .caseSensitiveNames = false,
                       .drives = true,
                       .blankEndedNames = false,
                       .watchedRuns = false,
                       .linuxDevices = false};

RunDirectory::RunDirectory() {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / ("zv-" + std::to_string(random() % 1000000));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory");
}

namespace {

// A file opened for reading or setting its times, a directory too.
Handle attributesOf(const fs::path& path, DWORD access) {
  return Handle(::CreateFileW(path.wstring().c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

WatchedRun watchZelvik(const fs::path& directory, const RunOptions& options) {
  WatchedRun run;
  static_cast<RunResult&>(run) = runZelvik(directory, options);
  return run;
}

int runZelvikDetached(const fs::path& directory, DetachedHandles handles) {
  ChildOptions child;
  child.command = {ZELVIK_PROGRAM};
  child.directory = directory;
  child.detached = true;
  switch (handles) {
    case DetachedHandles::invalid: child.input = child.output = child.errors = closed(); break;
    case DetachedHandles::none: child.input = child.output = child.errors = given(0); break;
    case DetachedHandles::nullDevice: child.input = child.output = child.errors = nullDevice(); break;
  }
  // A run that waits for a key nobody can press never ends by itself.
  const int status = runChild(child).status;
  if (status == 0) keepBulletins(directory);
  return status;
}

Stamp stampOf(const fs::path& path, bool withBytes) {
  Stamp stamp;
  const Handle file = attributesOf(path, FILE_READ_ATTRIBUTES);
  FILE_BASIC_INFO times{};
  if (file.get() == INVALID_HANDLE_VALUE ||
      !::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &times, sizeof times)) {
    return stamp;
  }
  // A directory has its stamps only.
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    stamp.bytes = withBytes ? readFile(path) : std::to_string(fs::file_size(path, error));
  }
  stamp.modified = times.LastWriteTime.QuadPart;
  stamp.changed = times.ChangeTime.QuadPart;
  return stamp;
}

void backdate(const fs::path& path) {
  // 2001-02-03 04:05:06 UTC in 100 ns steps since 1601.
  constexpr std::uint64_t kLongAgo = (981173106ull + 11644473600ull) * 10'000'000ull;
  const FILETIME time{static_cast<DWORD>(kLongAgo & 0xFFFFFFFFu), static_cast<DWORD>(kLongAgo >> 32)};
  const Handle file = attributesOf(path, FILE_WRITE_ATTRIBUTES);
  if (file.get() != INVALID_HANDLE_VALUE) ::SetFileTime(file.get(), nullptr, &time, &time);
}

namespace {

// The system's English message, as the system gives it.
std::string systemMessage(DWORD code) {
  char message[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), message,
                                  sizeof message, nullptr);
  if (length == 0) length = ::FormatMessageA(flags, nullptr, code, 0, message, sizeof message, nullptr);
  return std::string(message, length);
}

// The reason a detail line gives: the system's sentence, which its message
// ends with a full stop and CR LF, without them.
std::string systemReason(DWORD code) {
  const std::string message = systemMessage(code);
  const std::string end = ".\r\n";
  if (!message.ends_with(end)) {
    ADD_FAILURE() << "the system's message for error " << code << " is not a sentence ended by CR LF: \""
                  << message << "\"";
    return message;
  }
  return message.substr(0, message.size() - end.size());
}

}  // namespace

std::string systemReasonNoFile() { return systemReason(ERROR_FILE_NOT_FOUND); }
std::string systemReasonNoPath() { return systemReason(ERROR_PATH_NOT_FOUND); }
