// The child-process helper on a Windows host: CreateProcess with the standard
// handles given, each caught stream in a pipe of its own read on a thread of
// its own, so that neither pipe fills up while the other is read.
#include <windows.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "child_process.h"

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

bool unsetBy(std::wstring_view entry, const std::vector<std::string>& unset) {
  const std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
  for (const std::string& pattern : unset) {
    const std::wstring wide = fs::path(pattern).wstring();
    const bool prefix = wide.ends_with(L'*');
    const std::wstring_view stem = prefix ? std::wstring_view(wide).substr(0, wide.size() - 1) : wide;
    if (prefix ? name.size() >= stem.size() && ::_wcsnicmp(name.data(), stem.data(), stem.size()) == 0
               : name.size() == stem.size() && ::_wcsnicmp(name.data(), stem.data(), stem.size()) == 0)
      return true;
  }
  return false;
}

// The environment block of the child; empty for the test's own.
std::wstring environmentBlock(const ChildOptions& options) {
  if (options.unset.empty() && options.environment.empty()) return {};
  std::wstring block;
  wchar_t* own = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    if (!unsetBy(entry, options.unset)) block.append(entry).push_back(L'\0');
  }
  ::FreeEnvironmentStringsW(own);
  for (const std::string& entry : options.environment)
    block.append(fs::path(entry).wstring()).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

void closeIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

}  // namespace

struct ChildProcess::State {
  HANDLE process = INVALID_HANDLE_VALUE;
  HANDLE caught[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};  // the read ends
  bool finished = false;

  ~State() {
    if (process != INVALID_HANDLE_VALUE && !finished) {
      ::TerminateProcess(process, 1);
      ::WaitForSingleObject(process, INFINITE);
    }
    closeIfOpen(process);
    closeIfOpen(caught[0]);
    closeIfOpen(caught[1]);
  }
};

ChildProcess::ChildProcess(const ChildOptions& options) : state_(std::make_unique<State>()) {
  if (options.command.empty()) return;
  // The build names the program by its path on the build machine; made
  // absolute here it gains the drive that path lies on.
  const fs::path program = fs::absolute(options.command[0]);
  std::wstring commandLine = quoted(program.wstring());
  for (std::size_t i = 1; i < options.command.size(); ++i)
    commandLine += L" " + quoted(fs::path(options.command[i]).wstring());

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::vector<HANDLE> opened;  // made for the child, closed here after the start
  HANDLE standard[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  const Stream* streams[3] = {&options.input, &options.output, &options.errors};
  bool made = true;
  for (int which = 0; which < 3 && made; ++which) {
    const Stream& stream = *streams[which];
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (stream.kind) {
      case Stream::Kind::nullDevice:
        handle = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
      case Stream::Kind::file:
      case Stream::Kind::appended:
        handle = ::CreateFileW(stream.path.wstring().c_str(),
                               stream.kind == Stream::Kind::appended ? FILE_APPEND_DATA : GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               stream.kind == Stream::Kind::appended ? OPEN_ALWAYS : CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
      case Stream::Kind::caught: {
        HANDLE readEnd = INVALID_HANDLE_VALUE;
        if (!::CreatePipe(&readEnd, &handle, &inherited, 0)) handle = INVALID_HANDLE_VALUE;
        if (handle != INVALID_HANDLE_VALUE) ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        state_->caught[which - 1] = readEnd;
        break;
      }
      case Stream::Kind::given: standard[which] = reinterpret_cast<HANDLE>(stream.given); continue;
      case Stream::Kind::closed: continue;
      case Stream::Kind::likeOutput: standard[which] = standard[1]; continue;
    }
    made = handle != INVALID_HANDLE_VALUE;
    if (made) opened.push_back(handle);
    standard[which] = handle;
  }
  // Handles are inherited only where a stream is a real one: a run with
  // none at all is started as a scheduler starts it, inheriting nothing.
  bool inherit = false;
  for (const HANDLE handle : standard)
    inherit = inherit || (handle != INVALID_HANDLE_VALUE && handle != nullptr);
  if (made) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = standard[0];
    startup.hStdOutput = standard[1];
    startup.hStdError = standard[2];
    std::wstring environment = environmentBlock(options);
    const std::wstring workingDirectory = options.directory.wstring();
    PROCESS_INFORMATION process{};
    const DWORD flags = (options.detached ? DETACHED_PROCESS : 0) | CREATE_UNICODE_ENVIRONMENT;
    if (::CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, inherit, flags,
                         environment.empty() ? nullptr : environment.data(),
                         workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process)) {
      ::CloseHandle(process.hThread);
      state_->process = process.hProcess;
    } else {
      // A start that fails is said, with what the child wrote before it
      // died, so that a test that then fails on its status explains itself.
      const DWORD error = ::GetLastError();
      for (HANDLE& handle : opened) closeIfOpen(handle);
      std::string said;
      for (HANDLE pipe : state_->caught) {
        // What is there only: a sibling started meanwhile may hold the pipe.
        char buffer[4096];
        DWORD count = 0;
        while (pipe != INVALID_HANDLE_VALUE && ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &count, nullptr) &&
               count > 0 && ::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0)
          said.append(buffer, count);
      }
      std::fprintf(stderr, "child process: CreateProcess failed with error %lu; the child wrote: \"%s\"\n",
                   static_cast<unsigned long>(error), said.c_str());
    }
  }
  // Only the child holds the write ends now: the reads end when it does.
  for (HANDLE& handle : opened) closeIfOpen(handle);
}

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}
ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::started() const { return state_ && state_->process != INVALID_HANDLE_VALUE; }
NativeHandle ChildProcess::id() const {
  return state_ ? reinterpret_cast<NativeHandle>(state_->process) : -1;
}
bool ChildProcess::running() {
  return started() && ::WaitForSingleObject(state_->process, 0) == WAIT_TIMEOUT;
}
NativeHandle ChildProcess::endEvent() const { return id(); }
NativeHandle ChildProcess::outputPipe() const {
  return state_ ? reinterpret_cast<NativeHandle>(state_->caught[0]) : -1;
}

void ChildProcess::endedAs(int, long) {}

NativeHandle ChildProcess::release() {
  const NativeHandle process = id();
  state_->finished = true;
  state_->process = INVALID_HANDLE_VALUE;
  return process;
}

ChildEnd ChildProcess::finish(std::chrono::seconds bound) {
  ChildEnd end;
  State& s = *state_;
  if (s.process == INVALID_HANDLE_VALUE) return end;
  const auto readAll = [](HANDLE pipe, std::string& bytes) {
    char buffer[4096];
    DWORD count = 0;
    while (pipe != INVALID_HANDLE_VALUE && ::ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) &&
           count > 0)
      bytes.append(buffer, count);
  };
  std::thread errorReader([&] { readAll(s.caught[1], end.errors); });
  std::thread outputReader([&] { readAll(s.caught[0], end.output); });
  const DWORD limit =
      static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(bound).count());
  end.ended = ::WaitForSingleObject(s.process, limit) == WAIT_OBJECT_0;
  if (!end.ended) {
    ::TerminateProcess(s.process, 1);
    ::WaitForSingleObject(s.process, INFINITE);
  }
  s.finished = true;
  outputReader.join();
  errorReader.join();
  closeIfOpen(s.caught[0]);
  closeIfOpen(s.caught[1]);
  DWORD exitCode = 0;
  if (end.ended && ::GetExitCodeProcess(s.process, &exitCode)) end.status = static_cast<int>(exitCode);
  return end;
}
