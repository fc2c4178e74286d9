// PC text colours 0 to 15 as ANSI SGR foreground codes (backgrounds 10
// more): blue is 1 on the PC, 4 in ANSI.
#pragma once

namespace host {

inline constexpr int kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace host
