// The PC text colours as ANSI SGR colour codes, for every program that
// colours a terminal with escape sequences.
#pragma once

namespace host {

// PC text colours 0 to 15 as ANSI foreground codes; backgrounds are 10 more.
// Colours 8 to 15 are the bright codes 90 to 97; colours 0 to 7 are 30 to 37
// in the PC order (blue is 1 on the PC, 4 in ANSI).
inline constexpr int kAnsiColour[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace host
