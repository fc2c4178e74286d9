// The replacement's primitives on Windows: the new file under its fixed
// name, held sharing nothing but its rename from its open to its rename, so
// that a second run waits for it and a leftover is one nobody holds; the
// old file's attributes; and the sharing that makes a board's open bulletin
// one to write in place.
#include <windows.h>

#include <string>

#include "host/win32.h"

namespace host {

using native::Opened;
using win32::failure;
using win32::lastError;
using win32::nativeOf;
using win32::wide;

Expected<Opened> win32::duplicate(std::intptr_t handle) {
  HANDLE held = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, reinterpret_cast<HANDLE>(handle), process, &held, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return lastError();
  }
  return Opened{nativeOf(held), false};
}

// A live run's file refuses the open, and is waited for (it is renamed away
// within moments); a leftover, which nobody holds, is taken over and
// emptied.
Expected<native::NewFile> native::openNewFile(const Directory& in, const std::string& name) {
  const std::string& directory = in.name;
  const std::wstring path = wide(directory + "\\" + name);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_SHARING_VIOLATION) {
        ::Sleep(50);
        continue;
      }
      return failure(error, directory);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || info.nNumberOfLinks != 1 ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      ::CloseHandle(handle);
      return Failure{
          FileError::accessDenied,
          {0, "cannot be replaced: the name of its new file is taken by a file that is not this run's own"}};
    }
    if (!::SetEndOfFile(handle)) {
      const Failure failed = lastError();
      ::CloseHandle(handle);
      return failed;
    }
    return NewFile{nativeOf(handle), name, true};
  }
  return failure(ERROR_SHARING_VIOLATION, directory);
}

Done native::nameNewFile(const Directory&, NewFile&) { return {}; }

bool native::appendOnly(const Directory&) { return false; }

// A new file has the attributes a file made here gets; the old file's
// read-only mark has refused the run already, and its other attributes are
// put back.
Done native::copyAttributes(std::intptr_t from, std::intptr_t to) {
  FILE_BASIC_INFO old{};
  if (!::GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(from), FileBasicInfo, &old, sizeof old)) {
    return lastError();
  }
  FILE_BASIC_INFO made{};
  made.FileAttributes =
      old.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (made.FileAttributes == 0) made.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(reinterpret_cast<HANDLE>(to), FileBasicInfo, &made, sizeof made)) {
    return lastError();
  }
  return {};
}

// Windows refuses the rename (as a sharing violation or access denied)
// while another program holds the old file open without letting it go: a
// board showing the bulletin to a caller.  The new bytes then go into the
// old file.
bool native::notOffered(Step step, const Reason& reason) {
  if (step != Step::rename || !reason.refusal.empty()) return false;
  return reason.code == ERROR_SHARING_VIOLATION || reason.code == ERROR_LOCK_VIOLATION ||
         reason.code == ERROR_ACCESS_DENIED;
}

// Nothing is mounted in two places that a board's account could make.
bool native::boundElsewhere(std::intptr_t, const std::string&) { return false; }

// A run's own end removes its file (the replacement rolls back); a run
// ended from outside leaves it for the next one, which reuses it.
void native::removeOnExit(const Directory&, const std::string&) {}

// Windows files have no mode beyond the attributes copied.
std::uint32_t native::finalMode(std::intptr_t) { return 0; }
Done native::giveMode(std::intptr_t, std::uint32_t) { return {}; }

}  // namespace host
