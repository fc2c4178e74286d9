// Numbers as the bulletin shows them, through a template such as "######" or
// "####.##": right-aligned in the template's width, rounded half away from
// zero on the exact value the single holds, "%" in front of a value too wide.
#pragma once

#include <string>
#include <string_view>

std::string formatNumericField(std::string_view numericTemplate, float value);
