// The plot screen saved as NameStem + ".pcx", then back to text mode.
#pragma once

#include <string_view>

void SavePlotSnapshot(std::string_view NameStem);
