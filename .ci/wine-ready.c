/* Exits 0 once the Wine session it runs in is ready for the Windows tests:
 * drives C: and Z: are there, the temporary directory is there, and a
 * program it starts runs and ends with status 0.  It runs as the first
 * program of the session (.ci/wine-session), which Wine holds until its
 * boot is done; the drives are made by the mount manager, a service that
 * may still be starting then, and no event says when it has, so a session
 * not ready yet is looked at again, every 100 ms, for at most 120 s. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const char *unready(void) {
  static char why[512];
  const DWORD drives = GetLogicalDrives();
  if (!(drives & (1u << ('C' - 'A'))) || !(drives & (1u << ('Z' - 'A')))) {
    snprintf(why, sizeof why, "drives C: and Z: are not both there (drives %#lx)", (unsigned long)drives);
    return why;
  }
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const DWORD attributes = length ? GetFileAttributesW(temp) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    snprintf(why, sizeof why, "no temporary directory (error %lu)", (unsigned long)GetLastError());
    return why;
  }
  wchar_t self[MAX_PATH];
  if (!GetModuleFileNameW(NULL, self, MAX_PATH)) return "its own name is unknown";
  wchar_t command[MAX_PATH + 16];
  _snwprintf(command, sizeof command / sizeof command[0], L"\"%ls\" --child", self);
  STARTUPINFOW startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(self, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) {
    snprintf(why, sizeof why, "a program could not be started (error %lu)", (unsigned long)GetLastError());
    return why;
  }
  DWORD status = 1;
  WaitForSingleObject(child.hProcess, INFINITE);
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (status != 0) {
    snprintf(why, sizeof why, "a program it started ended with status %lu", (unsigned long)status);
    return why;
  }
  return NULL;
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--child") == 0) return 0;
  const DWORD started = GetTickCount();
  const char *why = unready();
  if (!why) return 0;
  fprintf(stderr, "wine-ready: not ready yet: %s\n", why);
  while ((why = unready()) != NULL) {
    if (GetTickCount() - started > 120000) {
      fprintf(stderr, "wine-ready: the Wine session is still not ready after 120 s: %s\n", why);
      return 1;
    }
    Sleep(100);
  }
  fprintf(stderr, "wine-ready: ready after %lu ms\n", (unsigned long)(GetTickCount() - started));
  return 0;
}
