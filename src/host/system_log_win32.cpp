// The Application event log.  No message file is registered for the source
// (that needs an administrator): Event Viewer shows the message as its one
// string, after a note that the description cannot be found.
#include <windows.h>

#include <string_view>

#include "host/system_log.h"

namespace host {

constexpr DWORD kToActOn = 1;  // the source's one event

bool standardErrorIsTheSystemLog() { return false; }

void writeSystemLog(std::string_view message) {
  // Code page 437 bytes, cut to a buffer of its own: memory may be gone.
  wchar_t text[2048];
  const int size = static_cast<int>(message.size() < 2047 ? message.size() : 2047);
  const int length = size == 0 ? 0 : ::MultiByteToWideChar(437, 0, message.data(), size, text, 2047);
  text[length > 0 ? length : 0] = L'\0';
  HANDLE log = ::RegisterEventSourceW(nullptr, L"Zelvik");
  if (log == nullptr) return;
  const wchar_t* strings[] = {text};
  ::ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, kToActOn, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(log);
}

}  // namespace host
