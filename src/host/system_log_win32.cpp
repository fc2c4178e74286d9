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

void writeSystemLog(const char* program, std::string_view message) {
  // The names in a message are code page 437 bytes, as the run read them.  A
  // message longer than the buffer, which no line of the run comes near, is
  // cut: a run out of memory has none to spare for it.
  constexpr int kRoom = 2047;
  wchar_t text[kRoom + 1];
  int length = 0;
  const auto append = [&](std::string_view part) {
    const int size = static_cast<int>(part.size() < static_cast<std::size_t>(kRoom - length)
                                          ? part.size()
                                          : static_cast<std::size_t>(kRoom - length));
    const int made =
        size == 0 ? 0 : ::MultiByteToWideChar(437, 0, part.data(), size, text + length, kRoom - length);
    if (made > 0) length += made;
  };
  if (std::string_view(program) != "zelvik") {
    append(program);
    append(": ");
  }
  append(message);
  text[length] = L'\0';
  HANDLE log = ::RegisterEventSourceW(nullptr, L"Zelvik");
  if (log == nullptr) return;
  const wchar_t* strings[] = {text};
  ::ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, kToActOn, nullptr, 1, 0, strings, nullptr);
  ::DeregisterEventSource(log);
}

}  // namespace host
