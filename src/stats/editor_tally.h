// Users per editor preference, their share of all records and their bars.
//
// Every field is an IEEE 754 single, as the bulletin shows them; see
// editor_tally.cpp for the rounding rules that decide the bar lengths.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

struct EditorTally {
  float recordCount = 0;
  // Slot i counts the records whose editor preference is i: 0 No Default,
  // 1 Line, 2 Full-Screen.  (The bulletin's rows 1 to 3.)
  std::array<float, 3> count{};
  std::array<float, 3> percent{};
  float maxPercent = 0;
  float barScale = 0;
  std::array<float, 3> barLength{};
};

inline constexpr int kFullBar = 36;

// Counts values 0, 1 and 2; any other value is in recordCount only.
void tallyRecord(EditorTally& tally, std::int16_t editorPreference);

// The user file the records were counted from, as a failure of the counts
// names it.
struct CountedFile {
  std::string_view name;
  std::uint64_t bytes = 0;
  std::string_view made = {};  // where the run made it empty, as it was missing
};

// Percentages, their maximum, the scale and the bar lengths.  Raises
// "Overflow" when recordCount is 0 (at the first percentage) or when no
// record was counted (at the first bar length), as a failure of `source`.
void finishTally(EditorTally& tally, const CountedFile& source);
