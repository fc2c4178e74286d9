#pragma once

#include <windows.h>

namespace host {

// GetConsoleMode accepts it; _isatty would count the null device too.
bool isConsole(HANDLE handle);

}  // namespace host
