// The whole-run helper on a Windows host: CreateProcess with standard output
// and error each caught in a pipe of its own and standard input from NUL.  A
// watched run is a plain run here.
#include "run_helper_win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

const HostTraits kHost{.beforeExec = false,
                       .caseSensitiveNames = false,
                       .drives = true,
                       .blankEndedNames = false,
                       .watchedRuns = false,
                       .linuxDevices = false};

namespace {

// One argument as the C runtime of the child splits its command line again.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    result.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(backslashes * 2, L'\\');
  return result + L"\"";
}

}  // namespace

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

// zelvik in `directory` with standard output on `output` and standard error
// on `errors`; the handles are inherited and closed by the caller, so that a
// pipe ends with the child.
bool startZelvik(const fs::path& directory, const std::vector<std::string>& arguments, HANDLE output,
                 HANDLE errors, PROCESS_INFORMATION& process) {
  // The build names the program by its path on the build machine; made
  // absolute here it gains the drive that path lies on.
  const fs::path program = fs::absolute(ZELVIK_PROGRAM);
  std::wstring commandLine = quoted(program.wstring());
  for (const std::string& argument : arguments) commandLine += L" " + quoted(fs::path(argument).wstring());

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = output;
  startup.hStdError = errors;
  const std::wstring workingDirectory = directory.wstring();
  if (!::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        workingDirectory.c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcess failed with error " << ::GetLastError();
    return false;
  }
  ::CloseHandle(process.hThread);
  return true;
}

int exitStatus(HANDLE process) {
  ::WaitForSingleObject(process, INFINITE);
  DWORD exitCode = 0;
  const int status = ::GetExitCodeProcess(process, &exitCode) ? static_cast<int>(exitCode) : -1;
  ::CloseHandle(process);
  return status;
}

// A pipe whose write end a child inherits.
struct CaughtPipe {
  Handle readEnd;
  Handle writeEnd;
  bool open() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 0)) return false;
    ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    return true;
  }
  // Everything until no process holds the write end any more.
  std::string readAll() {
    std::string bytes;
    char buffer[4096];
    DWORD count = 0;
    while (::ReadFile(readEnd.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
      bytes.append(buffer, count);
    }
    return bytes;
  }
};

// zelvik with its standard error caught, and standard output caught as well
// or into `outputFile` when one is given.
RunResult runCaught(const fs::path& directory, const std::vector<std::string>& arguments,
                    HANDLE outputFile = INVALID_HANDLE_VALUE) {
  CaughtPipe output;
  CaughtPipe errors;
  if (!output.open() || !errors.open()) return {};
  PROCESS_INFORMATION process{};
  const bool started = startZelvik(directory, arguments,
                                   outputFile != INVALID_HANDLE_VALUE ? outputFile : output.writeEnd.get(),
                                   errors.writeEnd.get(), process);
  // Only the child holds the write ends now: the reads below end when it does.
  output.writeEnd.close();
  errors.writeEnd.close();
  if (!started) return {};

  RunResult result;
  // Standard error on a thread of its own, so that neither pipe fills up
  // while the other is read.
  std::thread errorReader([&] { result.errors = errors.readAll(); });
  result.output = output.readAll();
  errorReader.join();
  result.status = exitStatus(process.hProcess);
  return result;
}

// A file opened for reading or setting its times, a directory too.
Handle attributesOf(const fs::path& path, DWORD access) {
  return Handle(::CreateFileW(path.wstring().c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  if (options.beforeExec != nullptr) {
    ADD_FAILURE()
        << "RunOptions::beforeExec needs a POSIX host; skip the test where kHost.beforeExec is false";
    return {};
  }
  RunResult result = runCaught(directory, options.arguments);
  if (result.status == 0) keepBulletins(directory);
  return result;
}

WatchedRun watchZelvik(const fs::path& directory, const RunOptions& options) {
  WatchedRun run;
  static_cast<RunResult&>(run) = runZelvik(directory, options);
  return run;
}

int runZelvikWithOutputTo(const fs::path& directory, const fs::path& outputFile) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle output(::CreateFileW(outputFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (output.get() == INVALID_HANDLE_VALUE) return -1;
  return runCaught(directory, {}, output.get()).status;
}

int runZelvikDetached(const fs::path& directory, DetachedHandles handles) {
  const fs::path program = fs::absolute(ZELVIK_PROGRAM);
  std::wstring commandLine = quoted(program.wstring());
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle nullDevice;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  switch (handles) {
    case DetachedHandles::invalid:
      startup.hStdInput = startup.hStdOutput = startup.hStdError = INVALID_HANDLE_VALUE;
      break;
    case DetachedHandles::none: startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr; break;
    case DetachedHandles::nullDevice:
      *nullDevice.out() =
          ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (nullDevice.get() == INVALID_HANDLE_VALUE) return -1;
      startup.hStdInput = startup.hStdOutput = startup.hStdError = nullDevice.get();
      break;
  }
  PROCESS_INFORMATION process{};
  const std::wstring workingDirectory = directory.wstring();
  if (!::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr,
                        handles == DetachedHandles::nullDevice, DETACHED_PROCESS, nullptr,
                        workingDirectory.c_str(), &startup, &process)) {
    ADD_FAILURE() << "CreateProcess failed with error " << ::GetLastError();
    return -1;
  }
  ::CloseHandle(process.hThread);
  // A run that waits for a key nobody can press never ends by itself.
  if (::WaitForSingleObject(process.hProcess, 10'000) == WAIT_TIMEOUT) {
    ::TerminateProcess(process.hProcess, 1);
    exitStatus(process.hProcess);
    return -1;
  }
  const int status = exitStatus(process.hProcess);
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

// An empty value unsets the variable: Windows has no empty variables.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (::_putenv_s(name.c_str(), value ? value->c_str() : "") != 0)
    throw std::runtime_error("cannot set " + name);
}

std::string systemReasonNoFile() { return systemReason(ERROR_FILE_NOT_FOUND); }
std::string systemReasonNoPath() { return systemReason(ERROR_PATH_NOT_FOUND); }
