// The whole-run helper on a Windows host: CreateProcess with the output
// caught in a pipe and standard input from NUL.
#include "run_helper_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <stdexcept>

const HostTraits kHost{
    .beforeExec = false, .caseSensitiveNames = false, .drives = true, .blankEndedNames = false};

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

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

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
// on `errors`; the handles are inherited, so that the caller's pipes end with
// the child once the caller has closed its copies.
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

}  // namespace

RunResult runZelvik(const fs::path& directory, const RunOptions& options) {
  if (options.beforeExec != nullptr) {
    ADD_FAILURE()
        << "RunOptions::beforeExec needs a POSIX host; skip the test where kHost.beforeExec is false";
    return {};
  }
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  Handle errorReadEnd;
  Handle errorWriteEnd;
  // Standard error is read after standard output: its pipe holds far more
  // than the one line a run writes there.
  if (!::CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 0) ||
      !::CreatePipe(errorReadEnd.out(), errorWriteEnd.out(), &inherited, 1 << 20)) {
    return {};
  }
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errorReadEnd.get(), HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION process{};
  const bool started =
      startZelvik(directory, options.arguments, writeEnd.get(), errorWriteEnd.get(), process);
  // Only the child holds the write ends now: the reads below end when it does.
  writeEnd.close();
  errorWriteEnd.close();
  if (!started) return {};

  RunResult result;
  char buffer[4096];
  DWORD count = 0;
  while (::ReadFile(readEnd.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
    result.output.append(buffer, count);
  }
  while (::ReadFile(errorReadEnd.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
    result.errors.append(buffer, count);
  }
  result.status = exitStatus(process.hProcess);
  if (result.status == 0) keepBulletins(directory);
  return result;
}

int runZelvikWithOutputTo(const fs::path& directory, const fs::path& outputFile) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle output(::CreateFileW(outputFile.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  Handle errors(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (output.get() == INVALID_HANDLE_VALUE || errors.get() == INVALID_HANDLE_VALUE) return -1;
  PROCESS_INFORMATION process{};
  const bool started = startZelvik(directory, {}, output.get(), errors.get(), process);
  output.close();
  return started ? exitStatus(process.hProcess) : -1;
}

namespace {

// The system's English message, without its line end and full stop.
std::string systemMessage(DWORD code) {
  char message[512];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = ::FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), message,
                                  sizeof message, nullptr);
  if (length == 0) length = ::FormatMessageA(flags, nullptr, code, 0, message, sizeof message, nullptr);
  std::string text(message, length);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string systemReasonNoFile() { return systemMessage(ERROR_FILE_NOT_FOUND); }
std::string systemReasonNoPath() { return systemMessage(ERROR_PATH_NOT_FOUND); }
