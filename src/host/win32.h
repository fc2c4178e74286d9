// What the Windows console and terminal share: what the console is.
#pragma once

#include <windows.h>

namespace host {

// A standard handle is the console when GetConsoleMode accepts it; _isatty
// would count the null device as a terminal.
bool isConsole(HANDLE handle);

}  // namespace host
