// The one run: banner, configuration, user file, statistics, bulletin.
#pragma once

inline constexpr char kBannerTitle[] = "Zelvik v1.0";
inline constexpr char kBannerNotice[] = "Counts the board's callers by editor and writes the bulletin";

// Every step in order; the first failure raises a RunTimeError out of it.
void runSequence();
