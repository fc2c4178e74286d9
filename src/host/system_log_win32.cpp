// The system log on Windows: the Application event log, source "Zelvik".
// No message file is registered for the source (that needs an
// administrator), so Event Viewer shows the message as the event's one
// string, after its note that the event's description cannot be found.
#include <windows.h>

#include <string_view>

#include "host/system_log.h"

namespace host {

namespace {

// The one event identifier of the source: something the sysop must act on.
constexpr DWORD kToActOn = 1;

}  // namespace

bool standardErrorIsTheSystemLog() { return false; }

void writeSystemLog(std::string_view message) {
  // The names in a message are code page 437 bytes, as the run read them.  A
  // message longer than the buffer, which no line of the run comes near, is
  // cut: a run out of memory has none to spare for it.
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
