// What the Windows host's sources share: system error codes in the words of
// the failure rules, names in the system's form, and what the console is.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/host_native.h"

namespace host::win32 {

inline std::intptr_t nativeOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// A name in code page 437, as Zelvik's names are, in the system's UTF-16.
std::wstring wide(std::string_view bytes);

// The failure a system error code stands for, with the code for its words;
// `path` tells a missing drive from a missing directory.
Failure failure(DWORD error, std::string_view path = {});
Failure lastError(std::string_view path = {});

// Another handle of the same open file (replacement_win32.cpp).
Expected<native::Opened> duplicate(std::intptr_t handle);

}  // namespace host::win32

namespace host {

// A standard handle is the console when GetConsoleMode accepts it; _isatty
// would count the null device as a terminal.
bool isConsole(HANDLE handle);

}  // namespace host
