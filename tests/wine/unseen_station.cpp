// Runs the program named by its one argument on a window station of its own
// that no one sees, as Task Scheduler runs a task whether its account is
// logged on or not: the program keeps this one's console and standard
// handles, and its exit status is this one's.  Windows only; the console
// tests run it through Wine on a terminal.
//   zelvik_unseen_station.exe zelvik.exe
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const HWINSTA station = ::CreateWindowStationW(L"ZelvikUnseen", 0, WINSTA_ALL_ACCESS, nullptr);
  if (station == nullptr) return 3;
  // A window station gets its desktop from a process on it.
  const HWINSTA own = ::GetProcessWindowStation();
  if (!::SetProcessWindowStation(station)) return 3;
  const HDESK desktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  ::SetProcessWindowStation(own);
  if (desktop == nullptr) return 3;

  std::string commandLine = std::string("\"") + argv[1] + "\"";
  char where[] = "ZelvikUnseen\\Default";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.lpDesktop = where;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return 4;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
