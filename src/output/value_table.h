// The value table file NameStem + ".txt".
#pragma once

#include <string_view>

#include "problem/problem.h"

void WriteValueTable(const Problem& problem, std::string_view NameStem);
