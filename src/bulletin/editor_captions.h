// The bulletin's row captions, one per editor preference, 13 characters each,
// written into the rows as they stand.
#pragma once

#include <array>
#include <string_view>

// Row i is editor preference i: 0 No Default, 1 Line, 2 Full-Screen.
using EditorCaptions = std::array<std::string_view, 3>;

inline constexpr EditorCaptions kEditorCaptions = {" No Default  ", " Line        ", " Full-Screen "};
