// GMRESET: makes the page area the drawing area, optionally filled afresh.
#pragma once

#include <cstdint>

namespace velm {

// Selects the page area; fills it with its background when win is not 0.
int16_t Reset_Win(int win);

}  // namespace velm
